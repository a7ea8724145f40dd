/*
 * Checks that fmt and nlohmann::json handle accented text, number formatting, a parse and dump
 * round trip, and truncated input.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

TEST(Deps, FmtFormats) {
    // Width counts characters, not bytes: "é" takes two bytes in UTF-8 but one column, so three
    // spaces pad it to 4.
    EXPECT_EQ(fmt::format("{} objets, {:.2f} ms, [{:>4}]", 3, 1.5, "é"), "3 objets, 1.50 ms, [   é]");
}

TEST(Deps, JsonParsesAndDumps) {
    const auto doc = nlohmann::json::parse(R"({"nom":"Caméra","pos":[1,2.5,-3],"actif":true})");
    EXPECT_EQ(doc.at("nom").get<std::string>(), "Caméra");
    EXPECT_DOUBLE_EQ(doc.at("pos").at(1).get<double>(), 2.5);
    EXPECT_TRUE(doc.at("actif").get<bool>());
    EXPECT_EQ(nlohmann::json::parse(doc.dump()), doc);
    EXPECT_THROW({ const auto truncated = nlohmann::json::parse("{\"a\":"); }, nlohmann::json::parse_error);
}
