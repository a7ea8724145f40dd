/*
 * Checks that cutting UTF-8 text to a byte budget never leaves half a character, by running one
 * table through the in-place cut, the length query and the buffer copy, which must all agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Utf8.h"

namespace zv {
namespace {

struct CutCase {
    const char* name;
    std::string text;
    size_t maxBytes;
    std::string kept;
};

TEST(Utf8Cut, KeepsWholeCharactersWithinTheBudget) {
    // In "ab\xC3\xA9z" a budget of 3 falls between the two bytes of one character, so the cut
    // moves back to 2. Bytes that belong to no character are kept up to the budget. The letter
    // after an escape is z because a hex digit would be read as part of the escape.
    const CutCase cases[] = {
        {"short text untouched", "abc", 8, "abc"},
        {"ascii cut at the limit", "abcdef", 4, "abcd"},
        {"zero budget", "abc", 0, ""},
        {"2-byte split", "ab\xC3\xA9z", 3, "ab"},
        {"2-byte fits exactly", "ab\xC3\xA9z", 4, "ab\xC3\xA9"},
        {"3-byte split after its lead", "a\xE2\x82\xAC", 2, "a"},
        {"3-byte split before its last byte", "a\xE2\x82\xAC", 3, "a"},
        {"3-byte fits exactly", "a\xE2\x82\xACz", 4, "a\xE2\x82\xAC"},
        {"4-byte split", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7, "\xF0\x9F\x98\x80"},
        {"4-byte split after its lead", "x\xF0\x9F\x98\x80", 2, "x"},
        {"lead without its continuation", "a\xE2\x82zz", 3, "a"},
        {"run of stray continuation bytes", "\x80\x80\x80\x80\x80\x80", 5, "\x80\x80\x80\x80\x80"},
        {"byte that starts nothing", "a\xFF\xFEz", 3, "a\xFF\xFE"},
    };
    for (const CutCase& c : cases) {
        std::string text = c.text;
        truncateUtf8(text, c.maxBytes);
        EXPECT_EQ(text, c.kept) << c.name;
        EXPECT_EQ(utf8CutLength(c.text, c.maxBytes), c.kept.size()) << c.name;
        // A field buffer of that many bytes plus its terminator.
        std::string buffer(c.maxBytes + 1, '#');
        // The '#' filling would show up in the comparison if the copy left out its terminator.
        copyUtf8ToBuffer(c.text, buffer.data(), buffer.size());
        EXPECT_EQ(std::string(buffer.c_str()), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace zv
