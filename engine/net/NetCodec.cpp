#include "net/NetCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv {
namespace {

constexpr float kSqrt2 = 1.4142135f;
constexpr int32_t kPositionLimit = 0x7FFFFF;
// The three components a packed rotation keeps, in order, by dropped index.
constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// Normalised, or the identity for a zero (or non-finite) length.
Quat normalised(float c[4]) {
    const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3]);
    if (!(len > 0.0f) || !std::isfinite(len)) return Quat{};
    return Quat{c[0] / len, c[1] / len, c[2] / len, c[3] / len};
}

}  // namespace

void NetWriter::writeU32(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void NetWriter::writeU64(uint64_t v) {
    writeU32(static_cast<uint32_t>(v));
    writeU32(static_cast<uint32_t>(v >> 32));
}

void NetWriter::writeF32(float v) { writeU32(std::bit_cast<uint32_t>(v)); }

void NetWriter::writeString(std::string_view s) {
    writeU32(static_cast<uint32_t>(s.size()));
    m_bytes.insert(m_bytes.end(), s.begin(), s.end());
}

void NetWriter::writeVarint(uint64_t v) {
    while (v >= 0x80) {
        m_bytes.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    m_bytes.push_back(static_cast<uint8_t>(v));
}

void NetWriter::writeVec3(Vec3 v) {
    writeF32(v.x);
    writeF32(v.y);
    writeF32(v.z);
}

void NetWriter::writeQuat(Quat q) {
    writeF32(q.x);
    writeF32(q.y);
    writeF32(q.z);
    writeF32(q.w);
}

void NetWriter::writePosition(Vec3 p) {
    for (int axis = 0; axis < 3; ++axis) {
        // std::round takes halves away from zero; NaN is no position: 0.
        const double scaled = std::round(static_cast<double>(p[axis]) * 256.0);
        const int32_t v = std::isnan(scaled) ? 0
                                             : static_cast<int32_t>(std::clamp<double>(scaled, -kPositionLimit, kPositionLimit));
        const uint32_t bits = static_cast<uint32_t>(v);
        m_bytes.push_back(static_cast<uint8_t>(bits));
        m_bytes.push_back(static_cast<uint8_t>(bits >> 8));
        m_bytes.push_back(static_cast<uint8_t>(bits >> 16));
    }
}

#if defined(__SSE2__)
void NetWriter::writePackedQuat(Quat q) {
    // Without a branch: which component is largest is as good as random, and
    // a mispredicted jump per comparison cost more than all the packing.
    const __m128 v = _mm_setr_ps(q.x, q.y, q.z, q.w);
    alignas(16) uint32_t bits[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_castps_si128(v));
    // The first largest magnitude, compared as the bits of |c| (their order
    // for all but NaN). A NaN is never larger, and a NaN first stays largest.
    uint32_t best = bits[0] & 0x7FFFFFFFu;
    uint32_t d = 0;
    for (uint32_t i = 1; i < 4; ++i) {
        const uint32_t a = bits[i] & 0x7FFFFFFFu;
        const uint32_t key = a > 0x7F800000u ? 0u : a;
        const uint32_t larger = 0u - uint32_t(key > best);
        best = (key & larger) | (best & ~larger);
        d = (i & larger) | (d & ~larger);
    }
    // The kept components in order, those before d then those after it:
    // lane k takes component k + 1 while k >= d, else component k.
    const __m128i keep = _mm_cmplt_epi32(_mm_set1_epi32(int32_t(d)), _mm_setr_epi32(1, 2, 3, 4));
    const __m128 after = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
    const __m128 before = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 1, 0));
    const __m128 kept = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(keep), after), _mm_andnot_ps(_mm_castsi128_ps(keep), before));
    // Times -√2 when the dropped component is below zero: the negation of the product, to the bit.
    const uint32_t negative = uint32_t(_mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps())) >> d) & 1u;
    const __m128 h = _mm_xor_ps(_mm_mul_ps(_mm_set1_ps(kSqrt2), kept),
                                _mm_castsi128_ps(_mm_set1_epi32(int32_t(negative << 31))));
    // MAXPS and MINPS give their second operand for a NaN: it stays NaN and stores the middle.
    const __m128 clamped = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), h));
    const __m128 scaled = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(clamped, _mm_set1_ps(0.5f)), _mm_set1_ps(0.5f)),
                                     _mm_set1_ps(1023.0f));
    const __m128 number = _mm_cmpord_ps(h, h);
    const __m128 field = _mm_or_ps(_mm_and_ps(number, scaled), _mm_andnot_ps(number, _mm_set1_ps(511.5f)));
    // Non-negative, so adding a half in double precision rounds halves away from zero.
    const __m128d half = _mm_set1_pd(0.5);
    alignas(16) int32_t low[4], high[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(low), _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(field), half)));
    _mm_store_si128(reinterpret_cast<__m128i*>(high),
                    _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(field, field)), half)));
    writeU32(d << 30 | uint32_t(low[0]) << 20 | uint32_t(low[1]) << 10 | uint32_t(high[0]));
}
#else
void NetWriter::writePackedQuat(Quat q) {
    const float c[4] = {q.x, q.y, q.z, q.w};
    int d = 0;
    d = std::fabs(c[1]) > std::fabs(c[d]) ? 1 : d;
    d = std::fabs(c[2]) > std::fabs(c[d]) ? 2 : d;
    d = std::fabs(c[3]) > std::fabs(c[d]) ? 3 : d;
    const float s = c[d] < 0.0f ? -kSqrt2 : kSqrt2;
    uint32_t packed = static_cast<uint32_t>(d) << 30;
    for (int k = 0; k < 3; ++k) {
        const float h = s * c[kOthers[d][k]];
        // NaN fails both comparisons and stays NaN: it stores the middle.
        const float clamped = h < -1.0f ? -1.0f : (h > 1.0f ? 1.0f : h);
        const float scaled = clamped == clamped ? (clamped * 0.5f + 0.5f) * 1023.0f : 511.5f;
        // Non-negative, so adding a half in double precision rounds halves away from zero.
        packed |= static_cast<uint32_t>(static_cast<double>(scaled) + 0.5) << (20 - 10 * k);
    }
    writeU32(packed);
}
#endif

uint8_t NetReader::readU8() {
    if (m_pos >= m_end) {
        fail();
        return 0;
    }
    return *m_pos++;
}

uint32_t NetReader::readU32() {
    if (remaining() < 4) {
        fail();
        return 0;
    }
    const uint32_t v = uint32_t(m_pos[0]) | uint32_t(m_pos[1]) << 8 | uint32_t(m_pos[2]) << 16 | uint32_t(m_pos[3]) << 24;
    m_pos += 4;
    return v;
}

uint64_t NetReader::readU64() {
    const uint64_t low = readU32();
    const uint64_t high = readU32();
    return low | high << 32;
}

float NetReader::readF32() { return std::bit_cast<float>(readU32()); }

std::string NetReader::readString() {
    const uint32_t length = readU32();
    // Checked against what remains before anything is allocated.
    if (!m_ok || length > remaining()) {
        fail();
        return {};
    }
    std::string s(reinterpret_cast<const char*>(m_pos), length);
    m_pos += length;
    return s;
}

uint64_t NetReader::readVarint() {
    uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (m_pos >= m_end) {
            fail();
            return 0;
        }
        const uint8_t byte = *m_pos++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80) return value;
    }
    m_ok = false;
    return 0;
}

Vec3 NetReader::readVec3() {
    const float x = readF32();
    const float y = readF32();
    const float z = readF32();
    return {x, y, z};
}

Vec3 NetReader::readPosition() {
    Vec3 p;
    for (int axis = 0; axis < 3; ++axis) {
        if (remaining() < 3) {
            fail();
            return {};
        }
        uint32_t bits = uint32_t(m_pos[0]) | uint32_t(m_pos[1]) << 8 | uint32_t(m_pos[2]) << 16;
        m_pos += 3;
        if (bits & 0x800000) bits |= 0xFF000000u;  // sign of the 24-bit value
        p[axis] = static_cast<float>(static_cast<int32_t>(bits)) * (1.0f / 256.0f);
    }
    return p;
}

Quat NetReader::readQuat() {
    float c[4];
    for (float& v : c) v = readF32();
    return normalised(c);
}

Quat NetReader::readPackedQuat() {
    const uint32_t packed = readU32();
    if (!m_ok) return Quat{};
    const int d = static_cast<int>(packed >> 30);
    float c[4] = {};
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float field = static_cast<float>((packed >> (20 - 10 * k)) & 0x3FF);
        const float v = ((field / 1023.0f) * 2.0f - 1.0f) / kSqrt2;
        c[kOthers[d][k]] = v;
        sum += v * v;
    }
    c[d] = std::sqrt(std::max(0.0f, 1.0f - sum));
    return normalised(c);
}

bool NetReader::skip(size_t count) {
    if (count > remaining()) {
        fail();
        return false;
    }
    m_pos += count;
    return true;
}

}  // namespace zv
