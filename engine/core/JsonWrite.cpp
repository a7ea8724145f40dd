#include "core/JsonWrite.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace zv {
namespace {

using nlohmann::json;

std::string scalar(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void number(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Plain decimals where a reader expects them, exponents only for the very small or large.
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e15);
    char text[64];
    const std::to_chars_result end = std::to_chars(
        text, text + sizeof text, value, fixed ? std::chars_format::fixed : std::chars_format::scientific);
    out.append(text, end.ptr);
    // A whole number stays a floating-point one for the reader.
    if (fixed && !std::memchr(text, '.', size_t(end.ptr - text))) out += ".0";
}

void newline(std::string& out, int indent, size_t depth) {
    if (indent < 0) return;
    out += '\n';
    out.append(size_t(indent) * depth, ' ');
}

// Recursion is bounded: every engine document is parsed within kMaxJsonDepth.
void write(std::string& out, const json& value, int indent, size_t depth) {
    if (value.is_number_float()) return number(out, value.get<double>());
    if (!value.is_structured()) {
        out += scalar(value);
        return;
    }
    const bool object = value.is_object();
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    out += object ? '{' : '[';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        newline(out, indent, depth + 1);
        if (object) {
            out += scalar(json(it.key()));
            out += indent < 0 ? ":" : ": ";
        }
        write(out, *it, indent, depth + 1);
    }
    newline(out, indent, depth);
    out += object ? '}' : ']';
}

}  // namespace

json jsonFloat(float value) {
    if (!std::isfinite(value)) return value;
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    double shortest = 0;
    const std::from_chars_result read = std::from_chars(text, end.ptr, shortest);
    // Read as a double, the float's shortest text may narrow to a neighbour of
    // the float (double rounding); the widened value always comes back whole.
    if (end.ec != std::errc() || read.ec != std::errc() || static_cast<float>(shortest) != value)
        return static_cast<double>(value);
    return shortest;
}

std::string writeJson(const json& document, int indent) {
    std::string out;
    write(out, document, indent, 0);
    return out;
}

}  // namespace zv
