// The engine's pattern functions against the library's own, case by case,
// and the budget that ends a search which would never end.
#include "script/PatternMatch.h"

#include <string>

#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Runs every case through the library's function and through ours, and
// returns one line per case whose results or error differ. Errors are
// compared by text: both functions are called from the same Lua line.
const char* const kCompare = R"lua(
local lib, cases = ...
local function show(...)
    local out = {}
    for i = 1, select('#', ...) do
        local v = select(i, ...)
        if type(v) == "number" then out[i] = math.type(v) .. " " .. tostring(v)
        elseif type(v) == "string" then out[i] = string.format("%q", v)
        else out[i] = type(v) end
    end
    return "(" .. table.concat(out, ", ") .. ")"
end
local function call(f, ...) local r = table.pack(f(...)) return r end
local function run(f, name, args)
    local ok, r = pcall(call, f, table.unpack(args, 2, args.n))
    if not ok then return "erreur " .. tostring(r) end
    if name ~= "gmatch" then return show(table.unpack(r, 1, r.n)) end
    local parts = {}
    for _ = 1, 100 do
        local ok2, step = pcall(call, r[1])
        if not ok2 then parts[#parts + 1] = "erreur " .. tostring(step) break end
        if step[1] == nil then break end
        parts[#parts + 1] = show(table.unpack(step, 1, step.n))
    end
    return table.concat(parts, " ")
end
local diff = {}
for i, case in ipairs(cases) do
    local name = case[1]
    local theirs, ours = run(lib[name], name, case), run(string[name], name, case)
    if theirs ~= ours then
        diff[#diff + 1] = string.format("%d %s%s\n  bibliothèque : %s\n  moteur : %s",
            i, name, show(table.unpack(case, 2, case.n)), theirs, ours)
    end
end
return #cases, table.concat(diff, "\n")
)lua";

// Each test gets its own Lua state holding both implementations at once: the global table lib
// keeps the library's four functions, while the string table holds the engine's after SetUp. The
// comparison chunk then picks a pair by name, lib[name] against string[name], and gives both the
// same arguments.
class PatternTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        // The library's functions must be saved before installPatternFunctions runs. Saved
        // afterwards, lib would hold the engine's functions, each case would be compared with
        // itself and the tests would pass whatever the engine did.
        ASSERT_EQ(luaL_dostring(L, "lib = {find = string.find, match = string.match, "
                                   "gmatch = string.gmatch, gsub = string.gsub}"),
                  LUA_OK);
        // From here string.find, string.match, string.gmatch and string.gsub are the engine's in
        // this state. Method calls such as s:match reach them too, since the string metatable
        // looks methods up in the same table.
        installPatternFunctions(L, nullptr);
    }
    void TearDown() override { lua_close(L); }

    // `cases` is Lua code returning a list of {function name, arguments...},
    // each built with table.pack; the differing cases, none when all agree.
    std::string differences(const char* cases, int& count) {
        // The height is kept so that a successful run leaves the stack as it found it. The early
        // returns skip that step and leave their error message on the stack, which goes away with
        // the state in TearDown.
        const int top = lua_gettop(L);
        // Loading compiles kCompare without running it, and the function stays on the stack to be
        // called below. A failure here or in the next steps comes back as the returned text, so a
        // caller expecting an empty string shows the Lua error instead of passing.
        if (luaL_loadstring(L, kCompare) != LUA_OK) return lua_tostring(L, -1);
        // The call below needs the function, then lib, then the case list, in that order from the
        // bottom, because the chunk reads them as "local lib, cases = ...".
        lua_getglobal(L, "lib");
        // luaL_dostring leaves whatever the chunk returns on the stack, so the code in cases has
        // to return exactly one value, the list. A second value would shift the arguments of the
        // call that follows.
        if (luaL_dostring(L, cases) != LUA_OK) return lua_tostring(L, -1);
        // Two arguments go in and two results come out, the number of cases and the joined
        // differences. Within the chunk an iterator from gmatch is stepped up to 100 times and its
        // results compared, since two iterators can't be compared directly; a wrong iterator that
        // never finishes therefore still lets the test end.
        if (lua_pcall(L, 2, 2, 0) != LUA_OK) return lua_tostring(L, -1);
        // The count is the first result, so it lies below the text. It is written only after a
        // successful run and otherwise keeps the caller's value, which is 0 in both tests.
        count = static_cast<int>(lua_tointeger(L, -2));
        // The text is copied before the stack is cut back. The pointer belongs to a Lua string,
        // which may be collected once it is no longer on the stack.
        std::string out = lua_tostring(L, -1);
        lua_settop(L, top);
        return out;
    }

    lua_State* L = nullptr;
};

// Written cases: each feature of the syntax, the arguments, the errors.
TEST_F(PatternTest, WrittenCasesGiveTheLibrarysResults) {
    // Starting from zero means that a run which failed early also fails the count check below.
    int count = 0;
    // Cases are built with table.pack because its n field keeps nil arguments: P("find", "a", nil)
    // has n = 3, so the functions really receive a nil pattern, and P("find") has n = 1 and passes
    // no argument at all. Results are shown with their number subtype, so an integer 1 and a float
    // 1.0 count as different.
    EXPECT_EQ(differences(R"lua(
        local P = table.pack
        local bytes = {}
        for i = 0, 255 do bytes[#bytes + 1] = string.char(i) end
        bytes = table.concat(bytes)
        local cases = {
            -- find: init, negative init, plain, specials and their absence
            P("find", "hello world", "o"), P("find", "hello world", "o", 6), P("find", "hello world", "o", -3),
            P("find", "hello", "l", -100), P("find", "hello", "l", 0), P("find", "hello", "", 6),
            P("find", "hello", "", 7), P("find", "hello", "", -2), P("find", "", ""), P("find", "", "^$"),
            P("find", "a.b", ".", 1, true), P("find", "a+b", "a+b"), P("find", "a+b", "a+b", 1, true),
            P("find", "x)y", ")"), P("find", "x]y", "]"), P("find", "a\0b", "\0"), P("find", "a\0b", "%z"),
            P("find", "a\0b\0", "b%z"), P("find", "hello", "lo", 1, false), P("find", "hello", "l", 3, nil),
            P("find", "hello world", "(o)(r)"), P("find", "abc", "b()"), P("find", 12345, 34), P("find", "a", "a", 2),
            P("find", "THE (quick) fox", "%((%a+)%)"), P("find", "  trim me  ", "^%s*(.-)%s*$"),
            P("find", string.rep("ab", 100) .. "c", string.rep("ab", 20) .. "c"), P("find", "xyz", "xyzw"),
            P("find", string.rep("ab", 100), string.rep("ab", 20) .. "c"), P("find", "aab", "ab"), P("find", "ba", "a"),
            P("find", string.rep("a", 40), string.rep("a", 40), 1, true), P("find", string.rep("a", 40), string.rep("a", 40), 2, true),
            -- anchors
            P("match", "hello", "^h"), P("match", "hello", "^e"), P("match", "hello", "o$"), P("match", "hel$lo", "l$l"),
            P("match", "hello", "^hello$"), P("match", "^a", "^^a"), P("match", "a$", "a$$"), P("match", "abc", "$"),
            P("match", "hello", "^(h)(.-)$"), P("match", "hello", "l", 4), P("match", "hello", "l", 10),
            -- quantifiers
            P("match", "aaab", "a*"), P("match", "aaab", "a+"), P("match", "aaab", "a-b"), P("match", "aaab", "a?a?"),
            P("match", "baaa", "a*"), P("match", "baaa", "a+"), P("match", "<a><b>", "<.->"), P("match", "<a><b>", "<.*>"),
            P("match", "key = value", "(%w+)%s*=%s*(%w+)"), P("match", "2024-05-06", "(%d+)-(%d+)-(%d+)"),
            P("match", "x", ".-"), P("match", "", ".*"), P("match", "", ".+"), P("match", "ab", "a-$"),
            -- sets
            P("match", "a-b]c", "[]]"), P("match", "a-b]c", "[^]]+"), P("match", "a-b", "[a-]+"), P("match", "-a", "[-a]+"),
            P("match", "x-y", "[%-]"), P("match", "x]y", "[%]]"), P("match", "b_9 z", "[%a_%d]+"), P("match", "f0G", "[a-f%d]+"),
            P("match", "z-a", "[z-a]"), P("match", "^x", "[%^x]+"), P("match", "a^", "[a^]+"), P("match", "\1\2a", "[\0-\31]+"),
            -- captures and back-references
            P("match", "hello", "(h)(e)(l)(l)(o)"), P("match", "hello", "()ll()"), P("match", "abc", "(a(b(c)))"),
            P("match", "He said \"hi\" and 'bye'", "([\"'])(.-)%1"), P("match", "aa", "(a)%1"), P("match", "ab", "()%1"),
            P("match", "aXa", "(a)(X)%2"), P("match", "abab", "((a)b)%1"), P("match", "abc", "()"),
            P("find", "aa", "(a)%1"), P("gsub", "aaa", "(a)%1", "<%1>"),
            -- %b and %f
            P("match", "f(a(b)c)d)", "%b()"), P("match", "((x)", "%b()"), P("match", "[x]", "%b[]"), P("match", "axxa", "%baa"),
            P("gsub", "if (a) then (b (c)) end", "%b()", "#"), P("match", "THE (quick) fox", "%f[%a]%a+"),
            P("gsub", "THE (quick) fox", "%f[%w]%w+", "<%0>"), P("match", "hello", "%f[%z]"), P("match", "a", "%f[%W]"),
            P("gsub", "one two", "%f[%w]", "|"), P("gsub", "one two", "%f[%W]", "|"),
            -- malformed patterns, errors that only a reached item raises
            P("find", "abc", "%"), P("find", "abc", "[a"), P("find", "abc", "["), P("find", "abc", "[^"), P("find", "abc", "[%"),
            P("find", "abc", "("), P("find", "abc", "(a"), P("find", "abc", ")"), P("find", "abc", "a)"), P("find", "abc", "(()"),
            P("find", "abc", "%b"), P("find", "abc", "%b("), P("find", "abc", "%f"), P("find", "abc", "%fx"), P("find", "abc", "%f[a"),
            P("find", "abc", "%1"), P("find", "abc", "%0"), P("find", "abc", "(a%1)"), P("find", "abc", "x["), P("find", "abc", "x%"),
            P("find", "abc", string.rep("(", 33) .. "a" .. string.rep(")", 33)), P("find", "abc", string.rep("()", 32)),
            P("gmatch", "abc", "["), P("gmatch", "abc", "[", 10), P("gsub", "abc", "[", "x", 0), P("gsub", "abc", "[", "x"),
            -- too deep: the matcher's own limit
            P("find", string.rep("a", 300), string.rep("a?", 199)), P("find", string.rep("a", 300), string.rep("a?", 200)),
            P("find", string.rep("a", 300), string.rep("a?", 201)), P("find", "", string.rep("a*", 199)),
            P("find", "", string.rep("a*", 200)), P("find", "b", string.rep("a-", 250)), P("find", "x", string.rep("x?", 5000)),
            P("find", string.rep("a", 100000), string.rep("a?", 100000)), P("match", string.rep("a", 5000), string.rep("(a*)", 20)),
            -- gsub: each replacement kind, counts, empty matches
            P("gsub", "hello world", "o", "0"), P("gsub", "hello world", "(o)", "[%1]"), P("gsub", "hello world", "%w+", "%0 %0", 1),
            P("gsub", "hello world", "%w+", "x", 0), P("gsub", "hello world", "%w+", "x", -1), P("gsub", "hello world", "%w+", "x", 1.0),
            P("gsub", "hello", "", "-"), P("gsub", "abc", "%w*", "x"), P("gsub", "abc", "b*", "-"), P("gsub", "abc", "x*", "-"),
            P("gsub", "a,b,,c", ",*", "|"), P("gsub", "hello", ".-", "x"), P("gsub", "hello", "^h", "H"), P("gsub", "hello", "^", ">"),
            P("gsub", "hello", "$", "<"), P("gsub", "hello", "^(%w)", "%1%1"), P("gsub", "abc", "b", "%%"), P("gsub", "abc", "b", "%"),
            P("gsub", "abc", "b", "%x"), P("gsub", "abc", "b", "%2"), P("gsub", "abc", "(b)", "%2"), P("gsub", "abc", "()b", "%1"),
            P("gsub", "abc", "b", "%1"), P("gsub", "abc", "(b)", "%0%1%%"), P("gsub", "abc", "b", 5), P("gsub", "abc", "b", 2.5),
            P("gsub", "abc", "b", true), P("gsub", "abc", "b"), P("gsub", "abc", "b", "x", "y"), P("gsub", "abc", "b", "x", 1.5),
            P("gsub", "hello world", "%w+", {hello = "HI", world = false}), P("gsub", "$x $y $z", "%$(%w+)", {x = 1, y = 2.5}),
            P("gsub", "abc", "()", {"one", "two"}), P("gsub", "abc", "%w", {a = {}}), P("gsub", "abc", "%w", {a = true}),
            P("gsub", "hello world", "l+", function(...) return "<" .. select('#', ...) .. table.concat({...}, ",") .. ">" end),
            P("gsub", "hello world", "(l)(l)", function(a, b) return b .. a .. "!" end),
            P("gsub", "hello world", "()l", function(p) return p end), P("gsub", "hello", "l", function() return nil end),
            P("gsub", "hello", "l", function() return false end), P("gsub", "hello", "l", function() return {} end),
            P("gsub", "hello", "l", function() error("dans le remplacement") end),
            P("gsub", "abc", "%w", function(c) return c:upper():rep(2) end, 2),
            -- gmatch: captures, empty matches, init, a '^' that anchors nothing
            P("gmatch", "hello world from Lua", "%a+"), P("gmatch", "from=world, to=Lua", "(%w+)=(%w+)"),
            P("gmatch", "abc", ""), P("gmatch", "abc", "a*"), P("gmatch", "abc", "%w*"), P("gmatch", "hello", "^h"),
            P("gmatch", "^hello", "^h"), P("gmatch", "hello world", "%a+", 3), P("gmatch", "hello world", "%a+", -5),
            P("gmatch", "hello world", "%a+", 100), P("gmatch", "hello world", "%a+", 0), P("gmatch", "aaa", "()a"),
            P("gmatch", "a1b22c333", "%d+()"), P("gmatch", "", ".*"), P("gmatch", "x", "(x)(y?)"),
            -- arguments
            P("find"), P("find", {}, "a"), P("find", "a", nil), P("find", "a", "b", "x"), P("match", "a", "a", 1.5),
            P("match", "a", "a", "2"), P("gmatch", "a"), P("gsub", "a"), P("find", "a", "a", math.mininteger),
            P("find", "a", "a", math.maxinteger), P("gsub", "abc", "b", true, "y"), P("gmatch", "a", "b", "x"),
            P("gmatch", "a", {}), P("match", nil, "a"),
        }
        -- every class and its complement, over every byte
        for c in ("acdglpsuwxACDGLPSUWXz."):gmatch(".") do
            cases[#cases + 1] = P("gmatch", bytes, "%" .. c .. "+")
            cases[#cases + 1] = P("gmatch", bytes, "[%" .. c .. "]+")
            cases[#cases + 1] = P("gmatch", bytes, "[^%" .. c .. "]+")
        end
        return cases
    )lua", count), "");
    // An empty difference text would also come from an empty list, so the number of cases is
    // checked too. The loop over classes alone adds 66 of them: 22 class characters in three forms
    // each.
    EXPECT_GT(count, 250);
}

// Random patterns over short subjects: whatever the library makes of them,
// errors included, ours must make the same.
TEST_F(PatternTest, RandomPatternsGiveTheLibrarysResults) {
    // As in the written cases, a list that fails to build leaves this at 0 and the exact count
    // below doesn't match.
    int count = 0;
    // The fixed seed makes a failing case come back on the next run with the same Lua. Tokens
    // include a lone "%", "[" and "(", so malformed patterns turn up along with valid ones.
    // Subjects have at most 10 characters while init runs from -12 to 12, which covers starts
    // before the beginning and past the end.
    EXPECT_EQ(differences(R"lua(
        local P = table.pack
        math.randomseed(20240506)
        local tokens = {"a", "b", "c", " ", ".", "%a", "%d", "%s", "%w", "%p", "%A", "[ab]", "[^a]", "[a-c]", "[%d%s]",
                        "*", "+", "-", "?", "(", ")", "()", "%1", "%2", "^", "$", "%b()", "%f[%w]", "%f[%s]", "%", "[", "]",
                        "%(", "%)", "%%", "1", "(a*)", "(.-)", "x", "%z", "[%z]", "%f[%z]"}
        local letters = {"a", "b", "c", " ", "(", ")", "1", "2", ".", "%", "\0"}
        local function pick(list, n)
            local out = {}
            for i = 1, n do out[i] = list[math.random(#list)] end
            return table.concat(out)
        end
        local function repl(...) return "<" .. table.concat({...}, "|") .. ">" end
        local cases = {}
        for _ = 1, 1500 do
            local p, s = pick(tokens, math.random(1, 6)), pick(letters, math.random(0, 10))
            local init = math.random(-12, 12)
            cases[#cases + 1] = P("find", s, p)
            cases[#cases + 1] = P("find", s, p, init)
            cases[#cases + 1] = P("match", s, p, init)
            cases[#cases + 1] = P("gmatch", s, p)
            cases[#cases + 1] = P("gsub", s, p, "[%0%1]")
            cases[#cases + 1] = P("gsub", s, p, repl, math.random(0, 4))
        end
        return cases
    )lua", count), "");
    // Each of the 1500 rounds adds six cases, two for find, one for match, one for gmatch and two
    // for gsub: 1500 * 6 = 9000.
    EXPECT_EQ(count, 9000);
}

// Matching work counted against the budget, even inside one call.
TEST_F(ScriptTest, PatternSearchesThatNeverEndRunOutOfTime) {
    ScriptLimits limits;
    // The budget has to be set before start, which takes the limits. It is finite but large enough
    // for the small counting script and for the short search run at the end.
    limits.instructionBudget = 2'000'000;
    start(limits);
    // The text what names the case in a failure and update becomes the body of the script's update
    // function. The subjects hold no b, so a match always fails at the last item, after trying the
    // ways to share the letters out. With 40 letters and 24 times a*, that is C(64, 24), about
    // 2.5e17 ways from the first position alone. The pcall case also checks that catching the
    // error doesn't let a script run on.
    struct Case {
        const char* what;
        const char* update;
    } cases[] = {
        {"find", "string.find(string.rep('a', 40), string.rep('a*', 24) .. 'b')"},
        {"match as a method", "local s = string.rep('a', 40) s:match(string.rep('a*', 24) .. 'b')"},
        {"gmatch", "for w in string.gmatch(string.rep('a', 40), string.rep('a*', 24) .. 'b') do end"},
        {"gsub", "string.gsub(string.rep('a', 40), string.rep('a*', 24) .. 'b', 'x')"},
        {"a capture around twelve a*", "string.find(string.rep('a', 40), '(' .. string.rep('a*', 12) .. ')b')"},
        {"caught by pcall, again and again",
         "while true do pcall(string.find, string.rep('a', 40), string.rep('a*', 24) .. 'b') end"},
        {"in a coroutine", "coroutine.wrap(function() string.find(string.rep('a', 40), string.rep('a-', 24) .. 'b') end)()"},
        {"with a function replacement",
         "string.gsub(string.rep('a', 40), string.rep('a?', 24) .. 'a*b', function() end)"},
    };
    // This well-behaved script counts its own updates in n, which later shows whether a runaway
    // neighbour cost it a frame.
    write("scripts/compte.lua", "n = 0 function update() n = n + 1 end");
    const Entity good = scripted("bon", "scripts/compte.lua");
    // The number gives each case its own path, motif0.lua, motif1.lua and so on, so the path
    // expected in the log and in the last error can belong to one case only.
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "scripts/motif" + std::to_string(file++) + ".lua";
        write(path, std::string("function update()\n") + c.update + "\nend");
        // The capture lives for one turn of the loop and starts before the script is created, so
        // messages from earlier cases can't satisfy the check.
        LogCapture log;
        const Entity bad = scripted("motif", path);
        // Exactly two frames per case, a number the final count of the healthy script relies on.
        frames(2);
        EXPECT_TRUE(failed(bad));
        EXPECT_TRUE(log.contains("Script " + path + " (update) : " + path + ":2: ")) << log.text();
        EXPECT_NE(scripts->lastError().find(path + ":2: temps d'exécution dépassé"), std::string::npos)
            << scripts->lastError();
        // The failed entity is removed before the next case, so that each case runs with just the
        // counting script beside it.
        world.destroy(bad);
    }
    // One more frame with no runaway script left, counted in the next check.
    frames(1);
    // With eight cases the expected value is 2 * 8 + 1 = 17. The variable is read as text, hence
    // the to_string.
    EXPECT_EQ(scriptVar(good, "n"), std::to_string(2 * std::size(cases) + 1)) << "the other script updated every frame";
    EXPECT_FALSE(failed(good));
    // The state is whole: the next pattern call gets a full budget.
    EXPECT_EQ(scripts->runCode("r = table.concat({string.find('aab', 'a*b')}, ',')"), "");
    // a*b takes both letters a and then the b of "aab", so find returns start 1 and end 3, joined
    // by the comma.
    EXPECT_EQ(global("r"), "1,3");
    // Here the error is expected in the text that evaluate returns, not in the log, since no
    // script file or entity is involved.
    EXPECT_NE(scripts->evaluate("string.find(string.rep('a', 40), string.rep('a*', 24) .. 'b')")
                  .find("temps d'exécution dépassé"),
              std::string::npos)
        << "the console's own budget";
}

}  // namespace
}  // namespace zv::test
