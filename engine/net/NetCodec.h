#pragma once
// The byte forms of network messages: little-endian numbers, length-prefixed
// strings, LEB128 varints, 24-bit fixed-point positions and smallest-three
// rotations. A reader never throws: a short or invalid read clears its ok
// flag and gives zero values, and the handlers look at the flag.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"

namespace zv {

class NetWriter {
public:
    void writeU8(uint8_t v) { m_bytes.push_back(v); }
    void writeU32(uint32_t v);
    void writeU64(uint64_t v);
    void writeF32(float v);
    // The length goes out as the low 32 bits of the size.
    void writeString(std::string_view s);
    void writeVarint(uint64_t v);
    void writeVec3(Vec3 v);
    void writeQuat(Quat q);
    // Rounded to 1/256 m and clamped to ±0x7FFFFF units per axis.
    void writePosition(Vec3 p);
    void writePackedQuat(Quat q);
    void writeBytes(const uint8_t* data, size_t size) { m_bytes.insert(m_bytes.end(), data, data + size); }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    void clear() { m_bytes.clear(); }

private:
    std::vector<uint8_t> m_bytes;
};

class NetReader {
public:
    NetReader(const uint8_t* data, size_t size) : m_pos(data), m_end(data + size) {}

    uint8_t readU8();
    uint32_t readU32();
    uint64_t readU64();
    float readF32();
    // Empty, ok cleared and nothing left, when the length exceeds what remains.
    std::string readString();
    // At most 10 bytes; a longer one is invalid.
    uint64_t readVarint();
    Vec3 readVec3();
    Vec3 readPosition();
    Quat readQuat();
    Quat readPackedQuat();
    // Skips count bytes; short: ok cleared and nothing left.
    bool skip(size_t count);

    bool ok() const { return m_ok; }
    size_t remaining() const { return static_cast<size_t>(m_end - m_pos); }
    const uint8_t* position() const { return m_pos; }

private:
    void fail() {
        m_ok = false;
        m_pos = m_end;
    }

    const uint8_t* m_pos;
    const uint8_t* m_end;
    bool m_ok = true;
};

}  // namespace zv
