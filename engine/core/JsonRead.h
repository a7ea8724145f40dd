#pragma once
// Typed reads of JSON members that never throw: a member of the wrong type
// keeps the target's value and logs one French warning naming the document
// and the key; numbers are range-checked before any conversion, so huge or
// non-finite values can never reach an integer cast.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"

namespace zv {

using json = nlohmann::json;

// Members nested deeper than this are refused: copying and writing JSON recurse.
inline constexpr size_t kMaxJsonDepth = 256;
// True when no array or object of the document lies deeper than maxDepth (walked without recursion).
bool withinDepth(const json& document, size_t maxDepth = kMaxJsonDepth);
// Every engine document is parsed through here: no exception, no comments; a
// discarded value when the text is not JSON or is nested deeper than kMaxJsonDepth.
json parseJsonDocument(std::string_view text);

class JsonReader {
public:
    // document: what the warnings name, for example "Projet".
    explicit JsonReader(std::string document) : m_document(std::move(document)) {}

    // The member as an object, or nullptr when absent; a non-object member warns.
    const json* object(const json& parent, const char* key);
    // The member as an array, or nullptr when absent; a non-array member warns.
    const json* array(const json& parent, const char* key);

    // Each returns true when the member was present with the right type.
    bool read(const json& obj, const char* key, std::string& out);
    bool read(const json& obj, const char* key, bool& out);
    bool read(const json& obj, const char* key, float& out);
    // Integers: a number within [lo, hi] is taken (fractions dropped); outside
    // it is clamped, as every integer member of the engine's files is.
    bool readClamped(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi);
    // Integers that must not be clamped: out of range keeps out and warns.
    bool readInRange(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi);
    // An array of exactly three numbers; anything else keeps out (a wrong type warns).
    bool readColor(const json& obj, const char* key, Vec3& out);
    // The string elements of an array member, others skipped; absent gives empty.
    std::vector<std::string> readStringList(const json& obj, const char* key);

    // Logs "<document> : <text>" once per call.
    void warn(const std::string& text);
    int warnings() const { return m_warnings; }

private:
    void wrongType(const char* key, const char* expected);
    // The member when present and of the type isType tests; absent: null; wrong type: warns, null.
    const json* member(const json& parent, const char* key, bool (json::*isType)() const noexcept,
                       const char* expected);

    std::string m_document;
    int m_warnings = 0;
};

}  // namespace zv
