// The byte forms of the messages, as other builds read and write them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "net/NetCodec.h"

namespace zv {
namespace {

using Bytes = std::vector<uint8_t>;

// Varints carry 7 bits a byte, lowest first, with the top bit set while more follow: 300 is 0x2C
// with that bit, 0xAC, then 2. Strings start with a 32-bit length, low byte first, and have no
// terminator.
TEST(NetCodec, WritesTheWireForms) {
    // A position is three signed 24-bit numbers, low byte first, in steps of 1/256: 1.5 × 256 =
    // 384 = 0x000180, and -384 is 0xFFFE80. The range is symmetric, so -40000 becomes -0x7FFFFF,
    // written 01 00 80.
    const struct {
        const char* what;
        std::function<void(NetWriter&)> write;
        // A packed rotation is 32 bits, low byte first: the top two give the index of the largest
        // component, and three 10-bit fields hold the others. For the identity the index is 3 (w),
        // and each zero becomes 0.5 × 1023 = 511.5, rounded to 512, giving 0xE0080200.
        Bytes bytes;
    } cases[] = {
        {"varint 0", [](NetWriter& w) { w.writeVarint(0); }, {0x00}},
        {"varint 127", [](NetWriter& w) { w.writeVarint(127); }, {0x7F}},
        {"varint 128", [](NetWriter& w) { w.writeVarint(128); }, {0x80, 0x01}},
        {"varint 300", [](NetWriter& w) { w.writeVarint(300); }, {0xAC, 0x02}},
        {"varint 2^64-1", [](NetWriter& w) { w.writeVarint(~0ull); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {"string abc", [](NetWriter& w) { w.writeString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty string", [](NetWriter& w) { w.writeString(""); }, {0, 0, 0, 0}},
        {"uint32", [](NetWriter& w) { w.writeU32(0x5A560002); }, {0x02, 0x00, 0x56, 0x5A}},
        {"uint64 low half first", [](NetWriter& w) { w.writeU64(0x0102030405060708ull); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float32 bits", [](NetWriter& w) { w.writeVec3({1.0f, 0, -2.0f}); },
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"position 1.5", [](NetWriter& w) { w.writePosition({1.5f, 0, 0}); }, {0x80, 0x01, 0x00, 0, 0, 0, 0, 0, 0}},
        {"position -1.5", [](NetWriter& w) { w.writePosition({-1.5f, 0, 0}); }, {0x80, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"position 40000 clamps, -40000 stops at -0x7FFFFF", [](NetWriter& w) { w.writePosition({40000, -40000, 0}); },
         {0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x80, 0, 0, 0}},
        {"half a unit rounds away from zero", [](NetWriter& w) { w.writePosition({1.0f / 512, -1.0f / 512, 0}); },
         {1, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"identity rotation", [](NetWriter& w) { w.writePackedQuat(Quat{}); }, {0x00, 0x02, 0x08, 0xE0}},
        {"a negative largest component packs as its negation", [](NetWriter& w) { w.writePackedQuat({0, 0, 0, -1}); },
         {0x00, 0x02, 0x08, 0xE0}},
        {"ties keep the lower index", [](NetWriter& w) { w.writePackedQuat({0.5f, 0.5f, 0.5f, 0.5f}); },
         // d = 0; each field (0.5·√2·0.5 + 0.5)·1023 = 873
         {0x69, 0xA7, 0x9D, 0x36}},
    };
    for (const auto& c : cases) {
        // A new writer for each row, so its bytes are that row's alone.
        NetWriter w;
        c.write(w);
        EXPECT_EQ(w.bytes(), c.bytes) << c.what;
    }
}

// Peers compare what they send byte for byte: every rotation packs as it
// always has. Every 4-tuple of the edge values (NaN, infinities, signed zeros,
// ties, out of range), then rotations from a fixed generator, normalised or
// not, each in its own message, are folded into one FNV-1a digest.
TEST(NetCodec, PackedRotationsKeepTheirBytes) {
    const float nan = std::nanf(""), inf = INFINITY;
    const float edges[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, nan, inf, -inf, 1e-30f, 0.70710677f, 2.0f};
    uint64_t digest = 0xCBF29CE484222325ull;
    size_t bytes = 0;
    // The ASSERT leaves only this lambda, not the test. A rotation of the wrong size would be
    // missing from the byte total too, which the test compares at the end.
    const auto fold = [&](Quat q) {
        NetWriter w;
        w.writePackedQuat(q);
        ASSERT_EQ(w.size(), 4u);
        // Exclusive or first, then the multiplication, which makes it the 1a variant. The digest
        // depends on the order of the bytes, so changing the edge values, the loops or the
        // generator changes the expected constant.
        for (uint8_t b : w.bytes()) digest = (digest ^ b) * 0x100000001B3ull;
        bytes += w.size();
    };
    // 12 values in 4 places: 12^4 = 20736 rotations.
    for (float x : edges)
        for (float y : edges)
            for (float z : edges)
                for (float v : edges) fold({x, y, z, v});
    uint32_t state = 12345;
    const auto unit = [&state] {
        // Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on every
        // platform, which the fixed digest needs. The standard library's distributions do not
        // promise that.
        state = state * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, shifted to -2^23 to 2^23 - 1: integers a float holds exactly.
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);  // [-1, 1)
    };
    for (int i = 0; i < 100000; ++i) {
        // Inside braces the four calls run from left to right; as arguments in parentheses their
        // order would be open, and so would the digest.
        Quat q{unit(), unit(), unit(), unit()};
        if (i % 2 == 0) {
            const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            q = {q.x / len, q.y / len, q.z / len, q.w / len};
        } else {
            q.w *= 1.5f;  // lengths past 1 clamp their fields
        }
        fold(q);
    }
    EXPECT_EQ(bytes, 4u * (20736u + 100000u));
    EXPECT_EQ(digest, 0x08B5C59583FD7CA7ull) << std::hex << digest;
}

TEST(NetCodec, ReadsBackAndFailsQuietly) {
    const auto reader = [](const Bytes& b) { return NetReader(b.data(), b.size()); };
    // Nine bytes of 7 bits make 63, and the tenth adds the last one: the longest valid varint.
    const Bytes ten = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
    NetReader r = reader(ten);
    EXPECT_EQ(r.readVarint(), ~0ull);
    EXPECT_TRUE(r.ok());

    const Bytes overlong = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};
    r = reader(overlong);
    EXPECT_EQ(r.readVarint(), 0u);
    EXPECT_FALSE(r.ok()) << "an 11-byte varint is invalid";

    // Both bytes announce another one, so the input ends in the middle of the number.
    const Bytes unfinished = {0x80, 0x80};
    r = reader(unfinished);
    EXPECT_EQ(r.readVarint(), 0u);
    EXPECT_FALSE(r.ok());

    // One byte short of a 32-bit number. After the failure even a single byte reads as 0, although
    // the first byte here is 1: a failed reader gives nothing more.
    const Bytes three = {1, 2, 3};
    r = reader(three);
    EXPECT_EQ(r.readU32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.readU8(), 0u) << "nothing is left after a short read";
    EXPECT_EQ(r.readString(), "");

    const Bytes longString = {200, 0, 0, 0, 'a', 'b', 'c'};
    r = reader(longString);
    EXPECT_EQ(r.readString(), "");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);

    const Bytes hugeString = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    r = reader(hugeString);
    EXPECT_EQ(r.readString(), "") << "a length the packet cannot hold allocates nothing";
    EXPECT_FALSE(r.ok());

    // A failed read can return something other than zero: the low half gives 1 and the missing
    // high half counts as 0. Only ok() tells that the value is incomplete.
    const Bytes halfU64 = {1, 0, 0, 0, 2, 0};
    r = reader(halfU64);
    EXPECT_EQ(r.readU64(), 1u) << "the low half read before the bytes ran out";
    EXPECT_FALSE(r.ok());

    // The third number is 0x7FFFFF, the largest that can be sent: 8388607 / 256, just under 32768
    // m.
    const Bytes positions = {0x80, 0x01, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F};
    r = reader(positions);
    const Vec3 p = r.readPosition();
    EXPECT_EQ(p, (Vec3{1.5f, -1.5f, 8388607.0f / 256.0f}));
    EXPECT_TRUE(r.ok());

    // Zero has no exact field value: 512 reads back as (512 / 1023 - 0.5) × √2, about 0.0007. The
    // three together make about 0.0021, hence the tolerance of 3e-3.
    const Bytes identity = {0x00, 0x02, 0x08, 0xE0};
    r = reader(identity);
    const Quat q = r.readPackedQuat();
    EXPECT_NEAR(q.w, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z), 0.0f, 3e-3f);

    const Bytes zeroQuat(16, 0);
    r = reader(zeroQuat);
    EXPECT_EQ(r.readQuat(), Quat{}) << "a zero-length quaternion reads as the identity";
}

// Random values come back within the forms' steps: 1/512 m per axis, and a
// rotation within about a degree (the fields' step is √2/1023).
TEST(NetCodec, RandomRoundTripsStayWithinTheirPrecision) {
    std::mt19937 random(7);
    // Stays inside the ±32768 m of the position form, so that clamping does not enter into the
    // error.
    std::uniform_real_distribution<float> metres(-32000.0f, 32000.0f), unit(-1.0f, 1.0f);
    std::uniform_int_distribution<uint64_t> numbers;
    for (int i = 0; i < 2000; ++i) {
        const Vec3 p{metres(random), metres(random), metres(random)};
        Quat q{unit(random), unit(random), unit(random), unit(random)};
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // A length near zero cannot be normalised in a meaningful way, so such a draw is skipped.
        if (len < 1e-3f) continue;
        q = {q.x / len, q.y / len, q.z / len, q.w / len};
        // The shift runs from 0 to 63, so that numbers of all sizes, and with them short and long
        // varints, are tried.
        const uint64_t n = numbers(random) >> (i % 64);
        NetWriter w;
        w.writePosition(p);
        w.writePackedQuat(q);
        w.writeVarint(n);
        NetReader r(w.bytes().data(), w.size());
        const Vec3 back = r.readPosition();
        const Quat qb = r.readPackedQuat();
        EXPECT_EQ(r.readVarint(), n);
        ASSERT_TRUE(r.ok());
        // The three values are read in the order they were written, and together they must use up
        // the message exactly.
        EXPECT_EQ(r.remaining(), 0u);
        // Rounding to steps of 1/256 is off by half a step at most, 1/512; the rest is slack for
        // float arithmetic.
        for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::fabs(back[axis] - p[axis]), 1.0f / 512 + 1e-3f);
        const float d = std::fabs(q.x * qb.x + q.y * qb.y + q.z * qb.z + q.w * qb.w);
        // The product is the cosine of half the angle between the two rotations, so 0.9999 allows
        // about 1.6°.
        EXPECT_GT(d, 0.9999f) << "q and -q are one rotation, so the sign does not matter";
    }
}

}  // namespace
}  // namespace zv
