#include "physics/Ranges.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"

namespace zv {

std::string RangeCheck::text(float v) { return fmt::format("{:g}", v); }
std::string RangeCheck::text(Vec3 v) { return fmt::format("({:g}, {:g}, {:g})", v.x, v.y, v.z); }

RangeCheck::RangeCheck(const char* component, const char* entity, uint32_t* reported)
    : m_component(component), m_entity(entity), m_reported(reported) {}

RangeCheck::~RangeCheck() {
    if (!m_text.empty())
        log(LogLevel::Warn, "Physique : valeurs hors limites pour {} ({}) : {}", m_entity, m_component, m_text);
}

bool RangeCheck::first() {
    const uint32_t bit = m_check < 32 ? 1u << m_check : 0u;
    ++m_check;
    if (!m_reported) return true;
    const bool fresh = !(*m_reported & bit);
    *m_reported |= bit;
    return fresh;
}

void RangeCheck::note(const char* field, const std::string& was, const std::string& now) {
    if (!first()) return;
    if (!m_text.empty()) m_text += ", ";
    m_text += fmt::format("{} {} → {}", field, was, now);
}

float RangeCheck::clamp(const char* field, float v, float lo, float hi) {
    const float c = std::clamp(v, lo, hi);
    if (c != v) note(field, text(v), text(c));
    else ++m_check;
    return c;
}

Vec3 RangeCheck::clampEach(const char* field, Vec3 v, float most) {
    const Vec3 c{std::clamp(v.x, -most, most), std::clamp(v.y, -most, most), std::clamp(v.z, -most, most)};
    if (!(c == v)) note(field, text(v), text(c));
    else ++m_check;
    return c;
}

namespace {

// Scaled by the largest coordinate first: the squares of 1e30 overflow, and
// so may the length itself. False, v untouched, when it is no longer than
// `most` (or not a number).
bool shorten(Vec3& v, float most) {
    const float big = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (!(big > 0)) return false;
    const float unit = length(v / big);  // the length per unit of big
    if (!(unit * big > most)) return false;
    v = (v / big) * (most / unit);
    return true;
}

}  // namespace

Vec3 RangeCheck::withinLength(Vec3 v, float most) {
    shorten(v, most);
    return v;
}

Vec3 RangeCheck::clampLength(const char* field, Vec3 v, float most) {
    Vec3 c = v;
    if (shorten(c, most)) note(field, text(v), text(c));
    else ++m_check;
    return c;
}

void RangeCheck::refuse(const char* field, const std::string& value, const char* outcome) {
    if (!first()) return;
    if (!m_text.empty()) m_text += ", ";
    m_text += fmt::format("{} {} refusé, {}", field, value, outcome);
}

}  // namespace zv
