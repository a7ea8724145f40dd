#include "script/PatternMatch.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

// Lua errors unwind with longjmp through these frames: nothing here may own
// a resource or have a destructor.

namespace zv {
namespace {

constexpr int kMaxCaptures = 32;
// A step of the matcher (one item tried, one character scanned) takes about
// as long as four Lua instructions: charged so, a budget lasts about as long
// in a search as in Lua code.
constexpr int64_t kInstructionsPerStep = 4;
constexpr ptrdiff_t kOpen = -1;      // a capture not closed yet
constexpr ptrdiff_t kPosition = -2;  // a position capture "()"

// The classes of the C locale, the only one the engine runs in.
enum : uint16_t {
    kAlpha = 1 << 0,
    kCntrl = 1 << 1,
    kDigit = 1 << 2,
    kGraph = 1 << 3,
    kLower = 1 << 4,
    kPunct = 1 << 5,
    kSpace = 1 << 6,
    kUpper = 1 << 7,
    kAlnum = 1 << 8,
    kXdigit = 1 << 9,
};

constexpr std::array<uint16_t, 256> makeClasses() {
    std::array<uint16_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        uint16_t m = 0;
        const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
        const bool graph = c >= 33 && c <= 126;
        if (upper) m |= kUpper | kAlpha | kAlnum;
        if (lower) m |= kLower | kAlpha | kAlnum;
        if (digit) m |= kDigit | kAlnum | kXdigit;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) m |= kXdigit;
        if (c < 32 || c == 127) m |= kCntrl;
        if (c == ' ' || (c >= '\t' && c <= '\r')) m |= kSpace;
        if (graph) m |= kGraph;
        if (graph && !upper && !lower && !digit) m |= kPunct;
        t[static_cast<size_t>(c)] = m;
    }
    return t;
}
constexpr std::array<uint16_t, 256> kClasses = makeClasses();

// What makes a find pattern more than a plain substring.
constexpr std::array<bool, 256> makeSpecials() {
    std::array<bool, 256> t{};
    for (const char c : {'^', '$', '*', '+', '?', '.', '(', '[', '%', '-'}) t[static_cast<unsigned char>(c)] = true;
    return t;
}
constexpr std::array<bool, 256> kSpecials = makeSpecials();

inline unsigned char byte(char c) { return static_cast<unsigned char>(c); }

// c against the class letter of "%x"; any other character stands for itself.
inline bool inClass(unsigned char c, unsigned char cl) {
    uint16_t mask = 0;
    switch (cl | 0x20) {
        case 'a': mask = kAlpha; break;
        case 'c': mask = kCntrl; break;
        case 'd': mask = kDigit; break;
        case 'g': mask = kGraph; break;
        case 'l': mask = kLower; break;
        case 'p': mask = kPunct; break;
        case 's': mask = kSpace; break;
        case 'u': mask = kUpper; break;
        case 'w': mask = kAlnum; break;
        case 'x': mask = kXdigit; break;
        case 'z': return (c == 0) == (cl == 'z');  // the old class of the zero byte
        default: return cl == c;
    }
    const bool in = (kClasses[c] & mask) != 0;
    return cl < 'a' ? !in : in;  // the upper-case letter is the complement
}

// c against the set "[...]" from `open` (its '[') to `close` (its ']').
bool inSet(unsigned char c, const char* open, const char* close) {
    const char* p = open + 1;
    bool negated = false;
    if (*p == '^') {
        negated = true;
        ++p;
    }
    for (; p < close; ++p) {
        if (*p == '%') {
            ++p;
            if (inClass(c, byte(*p))) return !negated;
        } else if (p[1] == '-' && p + 2 < close) {
            if (byte(p[0]) <= c && c <= byte(p[2])) return !negated;
            p += 2;
        } else if (byte(*p) == c) {
            return !negated;
        }
    }
    return negated;
}

struct Capture {
    const char* at;
    ptrdiff_t len;  // or kOpen, kPosition
};

// One search of one pattern over one subject.
struct Matcher {
    lua_State* L;
    const char* subject;
    const char* subjectEnd;
    const char* patternEnd;
    PatternCharge charge;
    int64_t stepsLeft = kPatternStepBatch;
    int depthLeft = kPatternMaxDepth;
    int level = 0;  // captures begun
    Capture captures[kMaxCaptures];

    Matcher(lua_State* state, const char* s, size_t ls, const char* p, size_t lp, PatternCharge c)
        : L(state), subject(s), subjectEnd(s + ls), patternEnd(p + lp), charge(c) {}

    // Before each new start position.
    void restart() { level = 0; }

    void step(int64_t n = 1) {
        stepsLeft -= n;
        if (stepsLeft < 0) chargeSteps();
    }
    void chargeSteps() {
        const int64_t spent = kPatternStepBatch - stepsLeft;
        stepsLeft = kPatternStepBatch;
        if (charge) charge(L, spent * kInstructionsPerStep);
    }

    // The end of the single-character item at p (a character, '.', "%x" or a set).
    const char* itemEnd(const char* p) {
        const char c = *p++;
        if (c == '%') {
            if (p == patternEnd) luaL_error(L, "malformed pattern (ends with '%%')");
            return p + 1;
        }
        if (c == '[') {
            if (p < patternEnd && *p == '^') ++p;
            // The first character is a member even when it is ']'.
            do {
                if (p == patternEnd) luaL_error(L, "malformed pattern (missing ']')");
                if (*p++ == '%' && p < patternEnd) ++p;
            } while (p == patternEnd || *p != ']');
            return p + 1;
        }
        return p;
    }

    // s < subjectEnd.
    static bool single(const char* s, const char* p, const char* ep) {
        const unsigned char c = byte(*s);
        switch (*p) {
            case '.': return true;
            case '%': return inClass(c, byte(p[1]));
            case '[': return inSet(c, p, ep - 1);
            default: return byte(*p) == c;
        }
    }

    // The end of the match of pattern p at s, or null.
    const char* match(const char* s, const char* p) {
        if (depthLeft == 0) luaL_error(L, "pattern too complex");
        --depthLeft;
        const char* result = matchHere(s, p);
        ++depthLeft;
        return result;
    }

    const char* matchHere(const char* s, const char* p) {
        for (;;) {
            step();
            if (p == patternEnd) return s;
            switch (*p) {
                case '(':
                    if (p + 1 < patternEnd && p[1] == ')') return openCapture(s, p + 2, kPosition);
                    return openCapture(s, p + 1, kOpen);
                case ')': return closeCapture(s, p + 1);
                case '$':
                    if (p + 1 == patternEnd) return s == subjectEnd ? s : nullptr;
                    break;
                case '%':
                    if (p + 1 == patternEnd) break;
                    if (p[1] == 'b') {
                        s = balanced(s, p + 2);
                        if (!s) return nullptr;
                        p += 4;
                        continue;
                    }
                    if (p[1] == 'f') {
                        p += 2;
                        if (p == patternEnd || *p != '[') luaL_error(L, "missing '[' after '%%f' in pattern");
                        const char* ep = itemEnd(p);
                        const unsigned char before = s == subject ? 0 : byte(s[-1]);
                        const unsigned char here = s < subjectEnd ? byte(*s) : 0;
                        if (inSet(before, p, ep - 1) || !inSet(here, p, ep - 1)) return nullptr;
                        p = ep;
                        continue;
                    }
                    if (p[1] >= '0' && p[1] <= '9') {
                        s = sameAsCapture(s, p[1]);
                        if (!s) return nullptr;
                        p += 2;
                        continue;
                    }
                    break;
                default: break;
            }
            const char* ep = itemEnd(p);
            const char quantifier = ep < patternEnd ? *ep : '\0';
            if (s == subjectEnd || !single(s, p, ep)) {
                // Absent: an optional item is passed over without a new level.
                if (quantifier != '*' && quantifier != '?' && quantifier != '-') return nullptr;
                p = ep + 1;
                continue;
            }
            switch (quantifier) {
                case '?':
                    if (const char* r = match(s + 1, ep + 1)) return r;
                    p = ep + 1;
                    continue;
                case '+': return longest(s + 1, p, ep);
                case '*': return longest(s, p, ep);
                case '-': return shortest(s, p, ep);
                default:
                    ++s;
                    p = ep;
                    continue;
            }
        }
    }

    // As many of the item as there are, then fewer until the rest matches.
    const char* longest(const char* s, const char* p, const char* ep) {
        const char* e = s;
        while (e < subjectEnd && single(e, p, ep)) {
            ++e;
            step();
        }
        for (;;) {
            if (const char* r = match(e, ep + 1)) return r;
            if (e == s) return nullptr;
            --e;
        }
    }

    // As few of the item as let the rest match.
    const char* shortest(const char* s, const char* p, const char* ep) {
        for (;;) {
            if (const char* r = match(s, ep + 1)) return r;
            if (s < subjectEnd && single(s, p, ep)) ++s;
            else return nullptr;
        }
    }

    // "%bxy" at s, with p at x.
    const char* balanced(const char* s, const char* p) {
        if (p + 1 >= patternEnd) luaL_error(L, "malformed pattern (missing arguments to '%%b')");
        if (s >= subjectEnd || *s != p[0]) return nullptr;
        const char open = p[0], close = p[1];
        int depth = 1;
        for (const char* e = s + 1; e < subjectEnd; ++e) {
            step();
            if (*e == close) {
                if (--depth == 0) return e + 1;
            } else if (*e == open) {
                ++depth;
            }
        }
        return nullptr;
    }

    // "%1" … "%9": the text of a closed capture again.
    const char* sameAsCapture(const char* s, char digit) {
        const int i = digit - '1';
        if (i < 0 || i >= level || captures[i].len == kOpen)
            luaL_error(L, "invalid capture index %%%d", i + 1);
        const ptrdiff_t len = captures[i].len;
        if (len < 0 || subjectEnd - s < len) return nullptr;  // a position capture matches no text
        step(len / 64);
        return std::memcmp(captures[i].at, s, static_cast<size_t>(len)) == 0 ? s + len : nullptr;
    }

    const char* openCapture(const char* s, const char* p, ptrdiff_t kind) {
        if (level >= kMaxCaptures) luaL_error(L, "too many captures");
        captures[level] = {s, kind};
        ++level;
        const char* r = match(s, p);
        if (!r) --level;
        return r;
    }

    const char* closeCapture(const char* s, const char* p) {
        int i = level - 1;
        while (i >= 0 && captures[i].len != kOpen) --i;
        if (i < 0) luaL_error(L, "invalid pattern capture");
        captures[i].len = s - captures[i].at;
        const char* r = match(s, p);
        if (!r) captures[i].len = kOpen;
        return r;
    }

    // Capture i of the match s..e; the whole match stands for capture 1 when there is none.
    void pushCapture(int i, const char* s, const char* e) {
        if (i >= level) {
            if (i != 0) luaL_error(L, "invalid capture index %%%d", i + 1);
            lua_pushlstring(L, s, static_cast<size_t>(e - s));
            return;
        }
        const Capture& c = captures[i];
        if (c.len == kOpen) luaL_error(L, "unfinished capture");
        if (c.len == kPosition) lua_pushinteger(L, static_cast<lua_Integer>(c.at - subject) + 1);
        else lua_pushlstring(L, c.at, static_cast<size_t>(c.len));
    }

    // s null: only the captures, none when the pattern has none.
    int pushCaptures(const char* s, const char* e) {
        const int n = (level == 0 && s) ? 1 : level;
        luaL_checkstack(L, n, "too many captures");
        for (int i = 0; i < n; ++i) pushCapture(i, s, e);
        return n;
    }
};

// Skips start positions where a match cannot begin: when the pattern opens
// with a single item that must be there (no '*', '-' or '?' after it), only
// positions holding that item are tried. Built at the first try, so that a
// search that tries nothing raises no error about the pattern.
struct FirstItem {
    enum Kind : uint8_t { kUnknown, kAny, kChar, kItem } kind = kUnknown;
    const char* p = nullptr;
    const char* ep = nullptr;

    void prepare(Matcher& m, const char* pattern) {
        kind = kAny;
        if (pattern == m.patternEnd) return;
        switch (*pattern) {
            case '(':
            case ')':
            case '.': return;
            case '$':
                if (pattern + 1 == m.patternEnd) return;
                break;
            case '%':
                if (pattern + 1 < m.patternEnd &&
                    (pattern[1] == 'b' || pattern[1] == 'f' || (pattern[1] >= '0' && pattern[1] <= '9')))
                    return;
                break;
            default: break;
        }
        ep = m.itemEnd(pattern);
        if (ep < m.patternEnd && (*ep == '*' || *ep == '-' || *ep == '?')) return;
        p = pattern;
        kind = (*p == '%' || *p == '[') ? kItem : kChar;
    }

    // The first position from s (at most subjectEnd) where a match of the
    // pattern may begin; null when none.
    const char* next(Matcher& m, const char* pattern, const char* s) {
        if (kind == kUnknown) prepare(m, pattern);
        if (kind == kAny) return s;
        const char* end = m.subjectEnd;
        const char* at = nullptr;
        if (kind == kChar) {
            at = static_cast<const char*>(std::memchr(s, *p, static_cast<size_t>(end - s)));
        } else {
            for (at = s; at < end && !Matcher::single(at, p, ep);) ++at;
            if (at == end) at = nullptr;
        }
        m.step(((at ? at : end) - s) / 8);
        return at;
    }
};

lua_Integer startIndex(lua_Integer pos, size_t len) {
    if (pos > 0) return pos;
    if (pos == 0) return 1;
    if (pos < -static_cast<lua_Integer>(len)) return 1;
    return static_cast<lua_Integer>(len) + pos + 1;
}

// Takes a leading '^' off the pattern; true when there was one.
bool takeAnchor(const char*& p, size_t& lp) {
    if (lp == 0 || *p != '^') return false;
    ++p;
    --lp;
    return true;
}

bool hasSpecials(const char* p, size_t lp) {
    for (size_t i = 0; i < lp; ++i)
        if (kSpecials[byte(p[i])]) return true;
    return false;
}

// Short needles, the common case, go fastest by their first byte; longer ones
// take memmem, whose time stays linear whatever the texts.
const char* findPlain(const char* s, size_t ls, const char* p, size_t lp) {
    if (lp == 0) return s;
    if (lp > ls) return nullptr;
    if (lp > 32) return static_cast<const char*>(memmem(s, ls, p, lp));
    const char* last = s + (ls - lp);
    while (s <= last) {
        const auto* at = static_cast<const char*>(std::memchr(s, *p, static_cast<size_t>(last - s) + 1));
        if (!at) return nullptr;
        if (std::memcmp(at + 1, p + 1, lp - 1) == 0) return at;
        s = at + 1;
    }
    return nullptr;
}

PatternCharge chargeOf(lua_State* L) {
    return *static_cast<PatternCharge*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int findOrMatch(lua_State* L, bool find) {
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = static_cast<size_t>(startIndex(luaL_optinteger(L, 3, 1), ls)) - 1;
    if (init > ls) {
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
        const char* at = findPlain(s + init, ls - init, p, lp);
        if (!at) {
            luaL_pushfail(L);
            return 1;
        }
        const auto from = at - s;
        lua_pushinteger(L, static_cast<lua_Integer>(from) + 1);
        lua_pushinteger(L, static_cast<lua_Integer>(from + static_cast<ptrdiff_t>(lp)));
        return 2;
    }
    const bool anchored = takeAnchor(p, lp);
    Matcher m(L, s, ls, p, lp, chargeOf(L));
    FirstItem first;
    const char* from = s + init;
    for (;;) {
        if (!anchored) {
            from = first.next(m, p, from);
            if (!from) break;
        }
        m.restart();
        if (const char* e = m.match(from, p)) {
            if (!find) return m.pushCaptures(from, e);
            lua_pushinteger(L, static_cast<lua_Integer>(from - s) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(e - s));
            return m.pushCaptures(nullptr, nullptr) + 2;
        }
        if (anchored || from >= m.subjectEnd) break;
        ++from;
    }
    luaL_pushfail(L);
    return 1;
}

int find(lua_State* L) { return findOrMatch(L, true); }
int match(lua_State* L) { return findOrMatch(L, false); }

// The iterator's state, a userdata beside the subject and the pattern.
struct Iteration {
    const char* next;       // where the next search starts; null once none is left
    const char* lastMatch;  // the end of the last match: no empty match there again
    PatternCharge charge;
    FirstItem first;
};

int gmatchStep(lua_State* L) {
    size_t ls = 0, lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    auto* it = static_cast<Iteration*>(lua_touserdata(L, lua_upvalueindex(3)));
    Matcher m(L, s, ls, p, lp, it->charge);
    for (const char* from = it->next; from;) {
        from = it->first.next(m, p, from);
        if (!from) break;
        m.restart();
        const char* e = m.match(from, p);
        if (e && e != it->lastMatch) {
            it->next = it->lastMatch = e;
            return m.pushCaptures(from, e);
        }
        from = from < m.subjectEnd ? from + 1 : nullptr;
    }
    it->next = nullptr;
    return 0;
}

// No anchor here: a '^' first stands for itself, as iterating from an anchor would make no sense.
int gmatch(lua_State* L) {
    size_t ls = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    luaL_checkstring(L, 2);
    const size_t init = static_cast<size_t>(startIndex(luaL_optinteger(L, 3, 1), ls)) - 1;
    const PatternCharge charge = chargeOf(L);
    lua_settop(L, 2);
    auto* it = static_cast<Iteration*>(lua_newuserdatauv(L, sizeof(Iteration), 0));
    *it = Iteration{init > ls ? nullptr : s + init, nullptr, charge, {}};
    lua_pushcclosure(L, gmatchStep, 3);
    return 1;
}

// The replacement string with "%0"–"%9" and "%%" expanded.
void addExpanded(Matcher& m, luaL_Buffer& b, const char* s, const char* e) {
    lua_State* L = m.L;
    size_t left = 0;
    const char* text = lua_tolstring(L, 3, &left);
    while (const void* found = std::memchr(text, '%', left)) {
        const auto* esc = static_cast<const char*>(found);
        luaL_addlstring(&b, text, static_cast<size_t>(esc - text));
        const char c = esc[1];  // the string's own terminator when '%' is last
        if (c == '%') {
            luaL_addchar(&b, '%');
        } else if (c == '0') {
            luaL_addlstring(&b, s, static_cast<size_t>(e - s));
        } else if (c >= '1' && c <= '9') {
            m.pushCapture(c - '1', s, e);  // a position comes as a number
            luaL_addvalue(&b);
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", '%');
        }
        left -= static_cast<size_t>(esc + 2 - text);
        text = esc + 2;
    }
    luaL_addlstring(&b, text, left);
}

// Adds the replacement of the match s..e; false when the match itself stays.
bool addReplacement(Matcher& m, luaL_Buffer& b, const char* s, const char* e, int kind) {
    lua_State* L = m.L;
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = m.pushCaptures(s, e);
        lua_call(L, n, 1);
    } else if (kind == LUA_TTABLE) {
        m.pushCapture(0, s, e);
        lua_gettable(L, 3);
    } else {
        addExpanded(m, b, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(&b, s, static_cast<size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(&b);
    return true;
}

int gsub(lua_State* L) {
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const int kind = lua_type(L, 3);
    const lua_Integer most = luaL_optinteger(L, 4, static_cast<lua_Integer>(ls) + 1);
    luaL_argexpected(L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
                     "string/function/table");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const bool anchored = takeAnchor(p, lp);
    Matcher m(L, s, ls, p, lp, chargeOf(L));
    FirstItem first;
    const char* at = s;
    const char* lastMatch = nullptr;
    lua_Integer count = 0;
    bool changed = false;
    while (count < most) {
        if (!anchored) {
            const char* next = first.next(m, p, at);
            if (!next) break;
            luaL_addlstring(&b, at, static_cast<size_t>(next - at));
            at = next;
        }
        m.restart();
        const char* e = m.match(at, p);
        if (e && e != lastMatch) {
            ++count;
            changed = addReplacement(m, b, at, e, kind) || changed;
            at = lastMatch = e;
        } else if (at < m.subjectEnd) {
            luaL_addchar(&b, *at++);
        } else {
            break;
        }
        if (anchored) break;
    }
    if (!changed) {
        lua_pushvalue(L, 1);
    } else {
        luaL_addlstring(&b, at, static_cast<size_t>(m.subjectEnd - at));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, count);
    return 2;
}

}  // namespace

void installPatternFunctions(lua_State* L, PatternCharge charge) {
    static const luaL_Reg functions[] = {
        {"find", find}, {"match", match}, {"gmatch", gmatch}, {"gsub", gsub}, {nullptr, nullptr}};
    lua_getglobal(L, LUA_STRLIBNAME);
    *static_cast<PatternCharge*>(lua_newuserdatauv(L, sizeof(PatternCharge), 0)) = charge;
    luaL_setfuncs(L, functions, 1);
    lua_pop(L, 1);
}

}  // namespace zv
