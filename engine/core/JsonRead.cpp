#include "core/JsonRead.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/Log.h"

namespace zv {

bool withinDepth(const json& document, size_t maxDepth) {
    std::vector<std::pair<const json*, size_t>> stack{{&document, 1}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        if (depth > maxDepth) return false;
        for (const json& child : *value) stack.emplace_back(&child, depth + 1);
    }
    return true;
}

namespace {

// A first pass over the text that builds nothing and stops at the first limit
// passed. The library's own callback form is not used: it rescans an array
// after each object that ends in it, so an array of objects took quadratic time.
class LimitCheck final : public json::json_sax_t {
public:
    explicit LimitCheck(const JsonLimits& limits) : m_limits(limits) {}
    const std::string& refusal() const { return m_refusal; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(json::number_integer_t) override { return value(); }
    bool number_unsigned(json::number_unsigned_t) override { return value(); }
    bool number_float(json::number_float_t, const json::string_t&) override { return value(); }
    bool string(json::string_t&) override { return value(); }
    bool binary(json::binary_t&) override { return value(); }
    bool start_object(size_t) override { return open(); }
    bool key(json::string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(size_t, const std::string&, const json::exception&) override { return false; }

private:
    bool refuse(std::string why) {
        m_refusal = std::move(why);
        return false;
    }
    bool value() {
        if (++m_values > m_limits.values) return refuse(fmt::format("plus de {} valeurs", m_limits.values));
        // Depth 1 is the top level, 2 its members' values: their elements are not counted.
        if (m_depth >= kFirstCountedDepth && ++m_elements[m_depth] > m_limits.elements)
            return refuse(fmt::format("plus de {} éléments dans un tableau ou un objet", m_limits.elements));
        return true;
    }
    bool open() {
        if (!value()) return false;
        if (++m_depth > kMaxJsonDepth) return refuse(fmt::format("plus de {} niveaux d'imbrication", kMaxJsonDepth));
        m_elements[m_depth] = 0;
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }

    static constexpr size_t kFirstCountedDepth = 3;

    const JsonLimits& m_limits;
    size_t m_values = 0;
    size_t m_depth = 0;
    std::array<size_t, kMaxJsonDepth + 1> m_elements{};  // per open container, by depth
    std::string m_refusal;
};

// False when a string or member name holds more than limit bytes as written
// between its quotes. A plain scan that stops there: the parser would first
// gather the whole string, which for megabytes takes seconds under the sanitizers.
bool textsWithin(std::string_view text, size_t limit) {
    size_t start = 0;
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inside) {
            if (c == '"') {
                inside = true;
                start = i + 1;
            }
            continue;
        }
        if (c == '"') {
            if (i - start > limit) return false;
            inside = false;
        } else if (i - start >= limit) return false;
        else if (c == '\\') ++i;  // the escaped character cannot close the string
    }
    return true;
}

}  // namespace

json parseJsonDocument(std::string_view text, const JsonLimits& limits, std::string& refusal) {
    refusal.clear();
    if (text.size() > limits.bytes) {
        refusal = fmt::format("plus de {} octets", limits.bytes);
        return json(json::value_t::discarded);
    }
    if (!textsWithin(text, limits.textBytes)) {
        refusal = fmt::format("texte de plus de {} octets", limits.textBytes);
        return json(json::value_t::discarded);
    }
    LimitCheck check(limits);
    if (!json::sax_parse(text.begin(), text.end(), &check, json::input_format_t::json, true, false)) {
        refusal = check.refusal();
        return json(json::value_t::discarded);
    }
    // Within the limits and well formed: built without a depth walk, the first pass bounded it.
    return json::parse(text.begin(), text.end(), nullptr, false, false);
}

json parseJsonDocument(std::string_view text) {
    // One pass, no limits: scenes and saves are the large documents.
    json document = json::parse(text.begin(), text.end(), nullptr, false, false);
    if (!document.is_discarded() && !withinDepth(document)) return json(json::value_t::discarded);
    return document;
}

json parseJsonDocument(std::string_view text, std::string_view document, const JsonLimits& limits) {
    std::string refusal;
    json parsed = parseJsonDocument(text, limits, refusal);
    if (!refusal.empty()) log(LogLevel::Warn, "{} illisible : {}", document, refusal);
    return parsed;
}

void JsonReader::warn(const std::string& text) {
    ++m_warnings;
    log(LogLevel::Warn, "{} : {}", m_document, text);
}

void JsonReader::wrongType(const char* key, const char* expected) {
    warn(fmt::format("« {} » n'est pas {}, valeur ignorée", key, expected));
}

const json* JsonReader::member(const json& parent, const char* key, bool (json::*isType)() const noexcept,
                               const char* expected) {
    auto it = parent.find(key);
    if (it == parent.end()) return nullptr;
    if (!((*it).*isType)()) {
        wrongType(key, expected);
        return nullptr;
    }
    return &*it;
}

const json* JsonReader::object(const json& parent, const char* key) {
    return member(parent, key, &json::is_object, "un objet");
}

const json* JsonReader::array(const json& parent, const char* key) {
    return member(parent, key, &json::is_array, "un tableau");
}

bool JsonReader::read(const json& obj, const char* key, std::string& out) {
    const json* v = member(obj, key, &json::is_string, "un texte");
    if (v) out = v->get<std::string>();
    return v != nullptr;
}

bool JsonReader::read(const json& obj, const char* key, bool& out) {
    const json* v = member(obj, key, &json::is_boolean, "un booléen");
    if (v) out = v->get<bool>();
    return v != nullptr;
}

bool JsonReader::read(const json& obj, const char* key, float& out) {
    const json* m = member(obj, key, &json::is_number, "un nombre");
    if (!m) return false;
    const double v = m->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
        warn(fmt::format("« {} » hors limites, valeur ignorée", key));
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

namespace {

// The member as a finite double, or nothing.
bool numberOf(const json& v, double& out) {
    if (v.is_number_integer()) {
        out = v.is_number_unsigned() ? static_cast<double>(v.get<uint64_t>()) : static_cast<double>(v.get<int64_t>());
        return true;
    }
    if (v.is_number_float()) {
        out = v.get<double>();
        return std::isfinite(out);
    }
    return false;
}

}  // namespace

bool JsonReader::number(const json& obj, const char* key, double& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    if (!numberOf(*it, out)) {
        wrongType(key, "un nombre");
        return false;
    }
    return true;
}

bool JsonReader::readClamped(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    double v = 0;
    if (!number(obj, key, v)) return false;
    if (v <= static_cast<double>(lo)) out = lo;
    else if (v >= static_cast<double>(hi)) out = hi;
    else out = static_cast<int64_t>(v);
    return true;
}

bool JsonReader::readEnum(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    double v = 0;
    if (!number(obj, key, v)) return false;
    const double kept = std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi));
    out = static_cast<int64_t>(kept);
    if (kept != std::trunc(v)) warn(fmt::format("« {} » hors limites ({}..{}), ramené à {}", key, lo, hi, out));
    else if (kept != v) warn(fmt::format("« {} » n'est pas un entier, ramené à {}", key, out));
    return true;
}

bool JsonReader::readInRange(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    double v = 0;
    if (!number(obj, key, v)) return false;
    if (v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
        warn(fmt::format("« {} » hors limites ({}..{}), valeur ignorée", key, lo, hi));
        return false;
    }
    out = static_cast<int64_t>(v);
    return true;
}

bool JsonReader::readColor(const json& obj, const char* key, Vec3& out) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    if (!it->is_array()) {
        wrongType(key, "une couleur");
        return false;
    }
    if (it->size() != 3) return false;
    Vec3 c;
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        if (!numberOf((*it)[static_cast<size_t>(i)], v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
            wrongType(key, "une couleur");
            return false;
        }
        c[i] = static_cast<float>(v);
    }
    out = c;
    return true;
}

std::vector<std::string> JsonReader::readStringList(const json& obj, const char* key) {
    std::vector<std::string> list;
    if (const json* a = array(obj, key))
        for (const json& e : *a)
            if (e.is_string()) list.push_back(e.get<std::string>());
    return list;
}

}  // namespace zv
