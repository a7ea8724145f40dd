#include <gtest/gtest.h>

#include <string>

#include "core/JsonRead.h"

namespace zv {
namespace {

// The limits hold where a hostile document would hide the excess: behind
// escapes, in member names, at the exact bound.
TEST(JsonLimits, RefusalsNameTheLimitPassedAndStopAtTheBound) {
    const JsonLimits texts{SIZE_MAX, SIZE_MAX, 8};
    const JsonLimits values{SIZE_MAX, 3, SIZE_MAX};
    const JsonLimits bytes{10, SIZE_MAX, SIZE_MAX};
    const JsonLimits elements{SIZE_MAX, SIZE_MAX, SIZE_MAX, 2};
    const auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const struct {
        const JsonLimits& limits;
        std::string text;
        const char* refusal;  // empty: read
    } cases[] = {
        {texts, R"(["abcdefgh"])", ""},
        {texts, R"(["abcdefghi"])", "texte de plus de 8 octets"},
        {texts, R"({"abcdefghi": 1})", "texte de plus de 8 octets"},
        // Texts are measured as written: an escape counts its two bytes.
        {texts, R"(["abcdef\""])", ""},
        {texts, R"(["abcdefg\""])", "texte de plus de 8 octets"},
        {texts, R"(["abcdef\"g"])", "texte de plus de 8 octets"},
        // An escaped backslash does not hide the quote after it.
        {texts, R"(["ab\\", "cdefghij"])", ""},
        {texts, R"(["ab\\", "cdefghijk"])", "texte de plus de 8 octets"},
        {values, "[1, 2]", ""},
        {values, "[1, [2]]", "plus de 3 valeurs"},
        {values, R"({"a": 1, "b": 2})", ""},
        {values, R"({"a": 1, "b": 2, "c": 3})", "plus de 3 valeurs"},
        {bytes, "[1, 2, 34]", ""},
        {bytes, "[1, 2, 345]", "plus de 10 octets"},
        {bytes, "[1, 2, 3]  ", "plus de 10 octets"},
        // Lists inside a top-level member's value are counted; the top level and its members' values are not.
        {elements, R"({"a": [1, 2, 3], "b": 4, "c": 5})", ""},
        {elements, R"({"a": [{"k": [1, 2]}, {"k": {"x": 1, "y": 2}}, 3]})", ""},
        {elements, R"({"a": [{"k": [1, 2, 3]}]})", "plus de 2 éléments dans un tableau ou un objet"},
        {elements, R"({"a": [{"x": 1, "y": 2, "z": 3}]})", "plus de 2 éléments dans un tableau ou un objet"},
        {elements, "[[[1, 2], [[1, 2, 3]]]]", "plus de 2 éléments dans un tableau ou un objet"},
        {JsonLimits{}, nested(kMaxJsonDepth), ""},
        {JsonLimits{}, nested(kMaxJsonDepth + 1), "plus de 256 niveaux d'imbrication"},
    };
    for (const auto& c : cases) {
        std::string refusal = "avant";
        const json parsed = parseJsonDocument(c.text, c.limits, refusal);
        EXPECT_EQ(refusal, c.refusal) << c.text;
        EXPECT_EQ(parsed.is_discarded(), *c.refusal != '\0') << c.text;
    }
    // Text that is not JSON is no refusal: its reader reports it as it always has.
    std::string refusal = "avant";
    EXPECT_TRUE(parseJsonDocument("[1, ", kGameDocumentLimits, refusal).is_discarded());
    EXPECT_TRUE(refusal.empty());
    EXPECT_EQ(parseJsonDocument(R"({"a": ["b", 2.5, null, true]})", kGameDocumentLimits, refusal),
              json::parse(R"({"a": ["b", 2.5, null, true]})"));
}

}  // namespace
}  // namespace zv
