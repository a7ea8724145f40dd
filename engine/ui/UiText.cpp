/*
 * Turns variables into display text, fills placeholders in translated strings and cleans file
 * names. substituteText translates the whole template first and only then inserts values, each
 * formatted by uiValueText, so the translation key still contains its braces and inserted values
 * are not translated.
 */
#include "ui/UiText.h"

#include <cmath>
#include <cstdio>

#include "ui/Localization.h"

namespace zv {

std::string uiValueText(const nlohmann::json& v) {
    if (v.is_string()) return v.get_ref<const std::string&>();
    if (v.is_number_integer()) return v.dump();
    if (v.is_number_float()) {
        const double x = v.get<double>();
        char buf[64];
        // Whole numbers lose their decimals, so 3.0 gives "3" and 2.5 gives "2.50". The 1e15 limit
        // also keeps the result within buf.
        if (std::isfinite(x) && std::fabs(x) < 1e15 && std::fabs(x - std::round(x)) < 1e-6)
            std::snprintf(buf, sizeof buf, "%.0f", x);
        else if (std::isfinite(x) && std::fabs(x) < 1e15)
            std::snprintf(buf, sizeof buf, "%.2f", x);
        else
            return v.dump();  // huge values: the JSON text, never a 300-digit expansion
        return buf;
    }
    if (v.is_boolean()) return v.get<bool>() ? "oui" : "non";
    // Invalid UTF-8 inside an array or object is replaced; the default handler would throw.
    return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string substituteText(const std::string& input, const UiVars& uiVars, const UiVars* localVars,
                           const TextResolver& resolver) {
    const std::string text = translateShownText(input, resolver);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '{') {
            out += text[i++];
            continue;
        }
        const size_t close = text.find('}', i + 1);
        // An unclosed brace is kept literally with all that follows it.
        if (close == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        const std::string name = text.substr(i + 1, close - i - 1);
        const nlohmann::json* value = nullptr;
        if (localVars)
            if (auto it = localVars->find(name); it != localVars->end()) value = &it->second;
        if (!value)
            if (auto it = uiVars.find(name); it != uiVars.end()) value = &it->second;
        // Values are not scanned again, so braces inside one stay as text. An unknown name
        // vanishes: "PV {x}!" becomes "PV !".
        if (value) out += uiValueText(*value);
        i = close + 1;
    }
    return out;
}

std::string sanitizeFileName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as control characters.
    for (unsigned char c : name) {
        const bool bad = c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                         c == '"' || c == '<' || c == '>' || c == '|';
        out += bad ? '_' : static_cast<char>(c);
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "Jeu";
    out.erase(0, first);
    const size_t last = out.find_last_not_of(" .");
    if (last == std::string::npos) return "Jeu";
    out.erase(last + 1);
    return out.empty() ? "Jeu" : out;
}

}  // namespace zv
