#include "core/JsonRead.h"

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

json parseJsonDocument(std::string_view text) {
    json document = json::parse(text.begin(), text.end(), nullptr, false, false);
    if (!document.is_discarded() && !withinDepth(document)) return json(json::value_t::discarded);
    return document;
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

bool JsonReader::readClamped(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    double v = 0;
    if (!numberOf(*it, v)) {
        wrongType(key, "un nombre");
        return false;
    }
    if (v <= static_cast<double>(lo)) out = lo;
    else if (v >= static_cast<double>(hi)) out = hi;
    else out = static_cast<int64_t>(v);
    return true;
}

bool JsonReader::readInRange(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi) {
    auto it = obj.find(key);
    if (it == obj.end()) return false;
    double v = 0;
    if (!numberOf(*it, v)) {
        wrongType(key, "un nombre");
        return false;
    }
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
