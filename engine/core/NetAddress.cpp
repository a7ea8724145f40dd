/*
 * Splits an address into host and port, writing both outputs even when the port is refused.
 */
#include "core/NetAddress.h"

#include <charconv>

namespace zv {

bool splitHostPort(const std::string& text, uint16_t fallback, std::string& host, uint16_t& port) {
    const size_t colon = text.rfind(':');
    host = colon == std::string::npos ? text : text.substr(0, colon);
    port = fallback;
    if (colon == std::string::npos) return true;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // "80x" stops before last, "a:" has no digits and "99999" fails the range, so each keeps the
    // fallback.
    if (error != std::errc() || end != last || first == last || value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace zv
