// Lua values to JSON text and back.
#include "script/LuaJson.h"
#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Sends Lua values through luaToJson and JSON documents through jsonToLua, then compares the texts
// and Lua types that come out. Both helpers pass the value through the global v: toJson assigns it
// in a chunk and converts it from the stack, fromJson sets it from the parsed document and lets a
// second chunk write its verdict to r.
class LuaJsonTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        start();
    }
    std::string toJson(const std::string& expression) {
        EXPECT_EQ(scripts->runCode("v = " + expression), "") << expression;
        lua_State* L = scripts->state();
        lua_getglobal(L, "v");
        const std::string text = luaToJson(L, -1).dump();
        // The conversion reads the value in place, so it is still on the stack and has to be
        // popped.
        lua_pop(L, 1);
        return text;
    }
    // Pushes the document as the global v, then runs the check and returns its r.
    std::string fromJson(const std::string& text, const std::string& check) {
        lua_State* L = scripts->state();
        // Leaves one value on the stack, which lua_setglobal takes off again. A malformed text
        // makes parse throw before anything is pushed.
        jsonToLua(L, nlohmann::json::parse(text));
        lua_setglobal(L, "v");
        EXPECT_EQ(scripts->runCode("r = " + check), "") << check;
        return global("r");
    }
};

TEST_F(LuaJsonTest, LuaValuesBecomeTheseJsonTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"{10, 20, 30}", "[10,20,30]"},
        {"{10, 20, x = 1}", R"({"1":10,"2":20,"x":1})"},
        {"{}", "{}"},
        {"{[2] = 5}", R"({"2":5})"},
        {"{1, nil, 3}", "[1,null,3]"},
        {"{i = 3, f = 3.0, h = 0.5, big = 2^53, neg = -7}",
         R"({"big":9.007199254740992e+15,"f":3.0,"h":0.5,"i":3,"neg":-7})"},
        {"{zeta = 1, alpha = 2, Beta = 3, ['é'] = 4}", R"({"Beta":3,"alpha":2,"zeta":1,"é":4})"},
        {"{[1.5] = 'x', [true] = 1, [{}] = 2, k = print, c = coroutine.create(print)}",
         R"({"1.5":"x","c":null,"k":null})"},
        {"{s = 'a\\0b', t = true, u = false}", R"({"s":"a","t":true,"u":false})"},
        {"{{}, {{1}}, {a = {}}}", R"([{},[[1]],{"a":{}}])"},
        {"print", "null"},
        {"nil", "null"},
        {"12", "12"},
    };
    // A plain sequence becomes an array, while any other key turns the table into an object with
    // its keys as text. An empty table could be either and becomes an object. Boolean and table
    // keys are dropped; functions and threads as values become null. Keys sort by byte, so Beta
    // comes before alpha.
    for (const auto& [lua, json] : cases) EXPECT_EQ(toJson(lua), json) << lua;
}

TEST_F(LuaJsonTest, TablesNestedTooDeepOrInThemselvesEndInNull) {
    const std::string looped = toJson("(function() local t = {} t.t = t return t end)()");
    // Each level writes one opening brace, so counting them gives the depth reached.
    size_t objects = 0;
    for (char c : looped) objects += c == '{';
    EXPECT_EQ(objects, 33u) << "depths 0 to 32 are tables, 33 is null";
    EXPECT_NE(looped.find(R"({"t":null})"), std::string::npos);
    // Far deeper than any C stack allows when nothing stops it.
    const std::string deep = toJson("(function() local t = {} for i = 1, 100000 do t = {t} end return t end)()");
    EXPECT_EQ(deep.substr(0, 4), "[[[[");
    EXPECT_NE(deep.find("[null]"), std::string::npos);
}

TEST_F(LuaJsonTest, JsonValuesKeepTheirLuaTypes) {
    // The last number is 2^64 - 1, beyond Lua's integers, so it must arrive as a float. The test
    // for > 0 would catch a wrap to -1.
    EXPECT_EQ(fromJson(R"([1, 2.0, "s", null, true, {"a": []}, 18446744073709551615])",
                       "math.type(v[1]) .. math.type(v[2]) .. v[3] .. tostring(v[4]) .. tostring(v[5]) .. "
                       "type(v[6].a) .. #v[6].a .. math.type(v[7]) .. tostring(v[7] > 0)"),
              "integerfloatsniltruetable0floattrue");
    // Round trip: subtypes survive, a null element comes back as a hole.
    lua_State* L = scripts->state();
    ASSERT_EQ(scripts->runCode("v = {n = 1, x = 1.0, l = {1, nil, 3}}"), "");
    lua_getglobal(L, "v");
    const nlohmann::json j = luaToJson(L, -1);
    lua_pop(L, 1);
    jsonToLua(L, j);
    // Stored under another name, so that the original v cannot satisfy the check.
    lua_setglobal(L, "w");
    ASSERT_EQ(scripts->runCode("r = math.type(w.n) .. math.type(w.x) .. tostring(w.l[2]) .. w.l[3]"), "");
    EXPECT_EQ(global("r"), "integerfloatnil3");

    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "[";
    deep += "1";
    for (int i = 0; i < 200; ++i) deep += "]";
    // The loop goes down through t[1] and counts tables until it meets something else. The
    // document has 200 levels, so a count equal to the limit shows that the rest was cut off.
    EXPECT_EQ(fromJson(deep, "(function() local n, t = 0, v while type(t) == 'table' do n = n + 1 t = t[1] end "
                             "return n end)()"),
              std::to_string(kJsonToLuaDepth));
}

}  // namespace
}  // namespace zv::test
