/*
 * Filters what peers send into text and JSON the rest of the engine can take. cleanWireText walks
 * its input one UTF-8 sequence at a time and copies the accepted ones, while parseWireJson checks
 * size and nesting before handing the text to the parser. Neither function keeps state between
 * calls.
 */
#include "net/NetSafety.h"

namespace zv {
namespace {

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when broken.
size_t sequence(std::string_view text, size_t i, uint32_t& cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t n;
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) n = 2, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) n = 3, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) n = 4, cp = b0 & 0x07, min = 0x10000;
    else return 0;
    // Must come before the loop below, which reads the n - 1 bytes after the lead byte.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with cp = 3, then 3 << 6 | 0x29 gives
        // 0xE9.
        cp = cp << 6 | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string cleanWireText(std::string_view text, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < maxBytes;) {
        uint32_t cp = 0;
        const size_t n = sequence(text, i, cp);
        if (n == 0) {
            // Moves on by a single byte, so a valid character right after a broken lead byte is
            // still found.
            ++i;
            continue;
        }
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (!control) {
            if (out.size() + n > maxBytes) break;
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

bool parseWireJson(std::string_view text, nlohmann::json& out) {
    if (text.size() > kMaxWireJsonBytes) return false;
    // The nesting is counted before parsing: the Lua conversion recurses.
    int depth = 0;
    // Brackets inside a string are text, and an escaped quote does not end it: "[\"[" adds no
    // depth.
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxWireJsonDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    out = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (out.is_discarded()) out = nullptr;
    return true;
}

}  // namespace zv
