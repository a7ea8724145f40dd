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

// What a document read from a game's files may hold. Past any of them the
// whole document is refused while it is parsed, before it is built: reading,
// copying, laying out or drawing it would otherwise stall the frame that asks
// for it. Values count every scalar, array and object; texts count the bytes
// of one string or member name as written in the file, escapes included.
// Elements count the values directly inside one array or object nested
// within a top-level member's value (a scene's component lists, not its list
// of entities, which the values alone bound).
struct JsonLimits {
    size_t bytes = SIZE_MAX;
    size_t values = SIZE_MAX;
    size_t textBytes = SIZE_MAX;
    size_t elements = SIZE_MAX;
};
// Dialogues, interface documents and the project file: 16 Mio of text,
// 262 144 values, 65 536 bytes in any one text. Hand-written or editor-made
// documents stay far below (a menu is a few hundred nodes; a long dialogue a
// few thousand lines; the credits a few kilobytes). Behaviour trees and
// streamed scenes have limits of their own (kBtDocumentLimits,
// kStreamedSceneLimits); dialogue lines and interface nodes are counted by
// their readers besides.
inline constexpr JsonLimits kGameDocumentLimits{size_t{16} << 20, size_t{256} << 10, size_t{64} << 10};
// Scene and prefab files: 64 Mio of text, 4 Mi values, 1 Mio in one text and
// 65 536 elements in one list or object of an entity (a component's keys,
// events, points or variables). The document and its entities are built
// between two frames: a component of a million keyframes took seconds and a
// gigabyte. A large level holds many small entities: its list of them, at the
// top level, is bounded by the values alone.
inline constexpr JsonLimits kSceneDocumentLimits{size_t{64} << 20, size_t{4} << 20, size_t{1} << 20, size_t{64} << 10};

// Every engine document is parsed through here: no exception, no comments; a
// discarded value when the text is not JSON or is nested deeper than
// kMaxJsonDepth. Without limits: saves and the other files the engine writes
// for itself, which may be large.
json parseJsonDocument(std::string_view text);
// The same under limits. A document they refuse is discarded and refusal
// says which one it passed, in French ("plus de 16777216 octets"); text that
// is merely not JSON leaves refusal empty.
json parseJsonDocument(std::string_view text, const JsonLimits& limits, std::string& refusal);
// The same, logging a refusal as "<document> illisible : <refusal>" (for
// example "Dialogue dialogues/a.zvdialog illisible : plus de 16777216 octets").
json parseJsonDocument(std::string_view text, std::string_view document, const JsonLimits& limits = kGameDocumentLimits);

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
    // Enumerations stored as integers: a whole number within [lo, hi] is
    // taken; one outside it or with a fraction warns and is brought to the
    // nearest value of the range.
    bool readEnum(const json& obj, const char* key, int64_t& out, int64_t lo, int64_t hi);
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
    // The member as a finite number; absent: false; another kind: warns, false.
    bool number(const json& obj, const char* key, double& out);
    // The member when present and of the type isType tests; absent: null; wrong type: warns, null.
    const json* member(const json& parent, const char* key, bool (json::*isType)() const noexcept,
                       const char* expected);

    std::string m_document;
    int m_warnings = 0;
};

}  // namespace zv
