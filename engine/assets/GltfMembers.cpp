// The members of a glTF document checked against the types the format gives
// them, before the parser reads it: the parser silently skips a member of the
// wrong type, which can leave a model empty or misplaced without a word.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/GltfImport.h"
#include "core/Log.h"

namespace zv::detail {

namespace {

using nlohmann::json;

// Each value names one shape test. fits() holds the test and expected() the words for its failure,
// so a new value needs a case in both.
enum class Type : uint8_t {
    Index,    // integer from 0
    // No upper limit, unlike Index: 3000000000 passes as a Count but is refused as an Index, which
    // stops at 2147483647.
    Count,    // integer from 0 (byte sizes may pass 2^31)
    Integer,  // any 32-bit integer
    Number,
    Bool,
    String,
    Object,
    Numbers,   // array of numbers
    Indices,   // array of indices
    Strings,   // array of strings
    Objects,   // array of objects
    IndexMap,  // object whose values are indices (primitive attributes)
};

// Declared ahead because the two types refer to each other: a Member points to the Schema of what
// it holds, and a Schema is a list of Members.
struct Schema;

// One rule about one key. It only speaks of a member that is present: a missing one is passed
// over, even when vital.
struct Member {
    const char* key;
    Type type;
    // Vital: the model cannot be read without it, so a wrong one refuses the
    // file; any other wrong member is dropped with a warning.
    bool vital;
    // Not owned. It points to one of the static schemas in rootSchema(); when null, the value's
    // own shape is tested but nothing inside it is looked at.
    const Schema* inner = nullptr;  // for Object and Objects
    size_t length = 0;              // for Numbers: the exact count, 0 for any
};

struct Schema {
    std::vector<Member> members;
};

// Builds the tables once, on the first call. They are static because the inner pointers keep their
// addresses, and they are declared from the leaves up because each one can only name a schema
// declared above it. No schema leads back to itself, so the depth of the walk is bounded by these
// tables and not by the document.
const Schema& rootSchema() {
    static const Schema asset{{{"version", Type::String, true}, {"minVersion", Type::String, false}}};
    static const Schema scene{{{"nodes", Type::Indices, true}, {"name", Type::String, false}}};
    // Wrong children refuse the file because whole branches hang from them, while a wrong mesh or
    // transform costs a warning. The transforms carry exact lengths, so a translation of two
    // numbers is reported just like one that holds a string.
    static const Schema node{{{"children", Type::Indices, true},
                              {"mesh", Type::Index, false},
                              {"skin", Type::Index, false},
                              {"camera", Type::Index, false},
                              {"matrix", Type::Numbers, false, nullptr, 16},
                              {"translation", Type::Numbers, false, nullptr, 3},
                              {"rotation", Type::Numbers, false, nullptr, 4},
                              {"scale", Type::Numbers, false, nullptr, 3},
                              {"weights", Type::Numbers, false},
                              {"name", Type::String, false}}};
    // The targets have no inner schema: each must be an object, but its members are not checked.
    static const Schema primitive{{{"attributes", Type::IndexMap, true},
                                   {"indices", Type::Index, true},
                                   {"mode", Type::Integer, true},
                                   {"material", Type::Index, false},
                                   {"targets", Type::Objects, false}}};
    static const Schema mesh{{{"primitives", Type::Objects, true, &primitive},
                              {"weights", Type::Numbers, false},
                              {"name", Type::String, false}}};
    // The two inner objects are only tested for being objects; their own members are not described
    // here.
    static const Schema sparse{{{"count", Type::Count, true},
                                {"indices", Type::Object, true},
                                {"values", Type::Object, true}}};
    // Everything that decides how the bytes are read is vital, since a default put in its place
    // would yield other data. The bounds and the name are not.
    static const Schema accessor{{{"bufferView", Type::Index, true},
                                  {"byteOffset", Type::Count, true},
                                  {"componentType", Type::Integer, true},
                                  {"normalized", Type::Bool, true},
                                  {"count", Type::Count, true},
                                  {"type", Type::String, true},
                                  {"sparse", Type::Object, true, &sparse},
                                  {"min", Type::Numbers, false},
                                  {"max", Type::Numbers, false},
                                  {"name", Type::String, false}}};
    static const Schema bufferView{{{"buffer", Type::Index, true},
                                    {"byteOffset", Type::Count, true},
                                    {"byteLength", Type::Count, true},
                                    {"byteStride", Type::Count, true},
                                    {"target", Type::Integer, false},
                                    {"name", Type::String, false}}};
    static const Schema buffer{
        {{"uri", Type::String, true}, {"byteLength", Type::Count, true}, {"name", Type::String, false}}};
    // Known extensions are checked like the core members; unknown ones are the parser's.
    static const Schema textureTransform{{{"offset", Type::Numbers, false, nullptr, 2},
                                          {"rotation", Type::Number, false},
                                          {"scale", Type::Numbers, false, nullptr, 2},
                                          {"texCoord", Type::Index, false}}};
    static const Schema textureRefExtensions{{{"KHR_texture_transform", Type::Object, false, &textureTransform}}};
    // Shared by the five texture slots of a material, so scale and strength are tested wherever
    // they appear, whichever slot it is.
    static const Schema textureRef{{{"index", Type::Index, false},
                                    {"texCoord", Type::Index, false},
                                    {"scale", Type::Number, false},
                                    {"strength", Type::Number, false},
                                    {"extensions", Type::Object, false, &textureRefExtensions}}};
    static const Schema emissiveStrength{{{"emissiveStrength", Type::Number, false}}};
    static const Schema materialExtensions{
        {{"KHR_materials_emissive_strength", Type::Object, false, &emissiveStrength}}};
    static const Schema pbr{{{"baseColorFactor", Type::Numbers, false, nullptr, 4},
                             {"baseColorTexture", Type::Object, false, &textureRef},
                             {"metallicFactor", Type::Number, false},
                             {"roughnessFactor", Type::Number, false},
                             {"metallicRoughnessTexture", Type::Object, false, &textureRef}}};
    static const Schema material{{{"name", Type::String, false},
                                  {"pbrMetallicRoughness", Type::Object, false, &pbr},
                                  {"normalTexture", Type::Object, false, &textureRef},
                                  {"occlusionTexture", Type::Object, false, &textureRef},
                                  {"emissiveTexture", Type::Object, false, &textureRef},
                                  {"emissiveFactor", Type::Numbers, false, nullptr, 3},
                                  {"alphaMode", Type::String, false},
                                  {"alphaCutoff", Type::Number, false},
                                  {"doubleSided", Type::Bool, false},
                                  {"extensions", Type::Object, false, &materialExtensions}}};
    static const Schema texture{
        {{"source", Type::Index, false}, {"sampler", Type::Index, false}, {"name", Type::String, false}}};
    static const Schema image{{{"uri", Type::String, true},
                               {"bufferView", Type::Index, true},
                               {"mimeType", Type::String, false},
                               {"name", Type::String, false}}};
    static const Schema skin{{{"joints", Type::Indices, false},
                              {"inverseBindMatrices", Type::Index, false},
                              {"skeleton", Type::Index, false},
                              {"name", Type::String, false}}};
    static const Schema target{{{"node", Type::Index, true}, {"path", Type::String, false}}};
    // Vital counts at any depth: animations as a whole may be done without, yet a channel whose
    // sampler is not an index still refuses the file.
    static const Schema channel{{{"sampler", Type::Index, true}, {"target", Type::Object, false, &target}}};
    static const Schema sampler{{{"input", Type::Index, true},
                                 {"output", Type::Index, true},
                                 {"interpolation", Type::String, false}}};
    static const Schema animation{{{"channels", Type::Objects, false, &channel},
                                   {"samplers", Type::Objects, false, &sampler},
                                   {"name", Type::String, false}}};
    // The entry point of the walk. Samplers and cameras have no inner schema, so only the array
    // and the kind of its elements are tested.
    static const Schema root{{{"asset", Type::Object, true, &asset},
                              {"extensionsRequired", Type::Strings, true},
                              {"extensionsUsed", Type::Strings, false},
                              {"scene", Type::Index, true},
                              {"scenes", Type::Objects, true, &scene},
                              {"nodes", Type::Objects, true, &node},
                              {"meshes", Type::Objects, true, &mesh},
                              {"accessors", Type::Objects, true, &accessor},
                              {"bufferViews", Type::Objects, true, &bufferView},
                              {"buffers", Type::Objects, true, &buffer},
                              {"materials", Type::Objects, false, &material},
                              {"textures", Type::Objects, false, &texture},
                              {"images", Type::Objects, false, &image},
                              {"skins", Type::Objects, false, &skin},
                              {"animations", Type::Objects, false, &animation},
                              {"samplers", Type::Objects, false},
                              {"cameras", Type::Objects, false}}};
    return root;
}

// True for whole numbers from 0 to 2147483647. A number written with a fraction, such as 1.0, is
// stored as floating point by the JSON library and fails.
bool isIndex(const json& v) {
    // Unsigned values are tested first, in their own type: read as int64_t, 18446744073709551615
    // would turn into -1. The library stores parsed non-negative integers this way, so this is the
    // usual path.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
    return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
}

// True for an empty array, so "children": [] passes. Anything that is not an array fails,
// including a lone value of the right kind.
bool allOf(const json& v, bool (*test)(const json&)) {
    if (!v.is_array()) return false;
    for (const json& e : v)
        if (!test(e)) return false;
    return true;
}

// Tests the value's own shape only. What lies inside an Object or Objects is left to the recursion
// in MemberCheck::check, which relies on this test having passed.
bool fits(const json& v, const Member& m) {
    switch (m.type) {
        case Type::Index: return isIndex(v);
        case Type::Count: return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
        case Type::Integer:
            return v.is_number_integer() && v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                   v.get<int64_t>() <= std::numeric_limits<int32_t>::max();
        case Type::Number: return v.is_number();
        case Type::Bool: return v.is_boolean();
        case Type::String: return v.is_string();
        case Type::Object: return v.is_object();
        case Type::Numbers:
            // The length is compared after the elements. For scale, with length 3, [1, 1] fails on
            // its size; for weights, with length 0, any size passes.
            return allOf(v, [](const json& e) { return e.is_number(); }) && (m.length == 0 || v.size() == m.length);
        case Type::Indices: return allOf(v, isIndex);
        case Type::Strings: return allOf(v, [](const json& e) { return e.is_string(); });
        case Type::Objects: return allOf(v, [](const json& e) { return e.is_object(); });
        case Type::IndexMap:
            if (!v.is_object()) return false;
            // Iterating over a JSON object visits its values, so the attribute names are not
            // tested.
            for (const json& e : v)
                if (!isIndex(e)) return false;
            return true;
    }
    // Reached only by a value outside the enum, which then counts as a mismatch.
    return false;
}

// The end of the French sentence "« x » n'est pas ...", used by both the refusal and the warning.
// The strings are literals, so the pointer stays valid.
const char* expected(const Member& m) {
    switch (m.type) {
        case Type::Index:
        case Type::Count: return "un entier positif ou nul";
        case Type::Integer: return "un entier";
        case Type::Number: return "un nombre";
        case Type::Bool: return "un booléen";
        case Type::String: return "une chaîne";
        case Type::Object:
        case Type::IndexMap: return "un objet";
        case Type::Numbers: return m.length ? "un tableau de nombres de la bonne longueur" : "un tableau de nombres";
        case Type::Indices: return "un tableau d'indices";
        case Type::Strings: return "un tableau de chaînes";
        case Type::Objects: return "un tableau d'objets";
    }
    return "";
}

// Walks a document along the schemas and gathers the verdict. Use one object per document: the
// refusal is never reset, and it is read once the outermost check() has returned.
class MemberCheck {
public:
    explicit MemberCheck(const std::string& file) : m_file(file) {}

    // The walk goes on after a refusal, so later warnings still reach the log. The object must be
    // a JSON object, which the caller tests for the root and fits() for the levels below.
    void check(const json& object, const Schema& schema, const std::string& where) {
        for (const Member& m : schema.members) {
            const auto it = object.find(m.key);
            // Absence is not an error here, and keys the schema does not list are never looked at.
            if (it == object.end()) continue;
            // Builds the path shown to the user: "nodes" at the root, then "nodes[2]" for an
            // element, then "nodes[2].mesh" for its member.
            const std::string at = where.empty() ? std::string(m.key) : where + "." + m.key;
            if (!fits(*it, m)) {
                // An element that is not an object cannot be dropped alone:
                // every index after it would name another element.
                if (m.vital || (m.type == Type::Objects && it->is_array())) {
                    // Only the first refusal is logged and kept, so the user gets one error line
                    // and *why matches it.
                    if (!m_refused) {
                        m_reason = fmt::format("« {} » n'est pas {}", at, expected(m));
                        log(LogLevel::Error, "glTF : {}, modèle refusé : {}", m_reason, m_file);
                    }
                    m_refused = true;
                } else {
                    // Only reports: the document is const here and the bytes given to the parser
                    // stay as they are.
                    log(LogLevel::Warn, "glTF : « {} » n'est pas {}, ignoré dans {}", at, expected(m), m_file);
                }
                // A value of the wrong shape is not entered; the code below counts on an object or
                // an array of objects.
                continue;
            }
            if (!m.inner) continue;
            if (m.type == Type::Object) check(*it, *m.inner, at);
            if (m.type == Type::Objects)
                for (size_t i = 0; i < it->size(); ++i) check((*it)[i], *m.inner, at + "[" + std::to_string(i) + "]");
        }
    }
    bool refused() const { return m_refused; }
    const std::string& reason() const { return m_reason; }

private:
    // A reference, so the string given to the constructor must outlive this object.
    const std::string& m_file;
    bool m_refused = false;
    std::string m_reason;  // the first refusal's
};

// The JSON text of a ".gltf", or of the first chunk of a ".glb".
bool jsonText(const uint8_t* bytes, size_t size, const char*& text, size_t& length) {
    // The text points into the caller's bytes and is not null-terminated, so it must be used with
    // its length and while those bytes live.
    text = reinterpret_cast<const char*>(bytes);
    length = size;
    // Without the binary magic the whole input is taken as JSON text, even when it is empty or too
    // short to tell.
    if (size < 4 || std::memcmp(bytes, "glTF", 4) != 0) return true;
    uint32_t chunk = 0, type = 0;
    // A ".glb" opens with a 12-byte header, then the first chunk's length at 12, its type at 16
    // and its data at 20. With fewer than 20 bytes those fields cannot be read.
    if (size < 20) return false;
    // Copied with memcpy because the bytes carry no alignment promise for a uint32_t.
    std::memcpy(&chunk, bytes + 12, 4);
    std::memcpy(&type, bytes + 16, 4);
    // The subtraction cannot wrap, as the size is at least 20 by now. In a file of 100 bytes the
    // chunk may claim 80 at most, which keeps the text inside the buffer.
    if (type != 0x4E4F534Au || chunk > size - 20) return false;  // "JSON"
    text += 20;
    length = chunk;
    return true;
}

}  // namespace

// True means that nothing here speaks against the file, not that it is valid: input that is not
// readable JSON also gives true, and the parser then reports it.
bool checkGltfMembers(const uint8_t* bytes, size_t size, const std::string& file, std::string* why) {
    const char* text = nullptr;
    size_t length = 0;
    // What cannot be read as JSON is the parser's to report.
    if (!jsonText(bytes, size, text, length)) return true;
    // With exceptions turned off, a syntax error gives a discarded value instead of a throw. That
    // value is not an object, so the next line covers it along with a document whose root is an
    // array or a number.
    const json doc = json::parse(text, text + length, nullptr, false);
    if (!doc.is_object()) return true;
    MemberCheck check(file);
    check.check(doc, rootSchema(), "");
    // This return must come before the extension loop. extensionsRequired is vital, so past this
    // point it is known to hold only strings, and get<std::string>() cannot throw on a number.
    if (check.refused()) {
        if (why) *why = check.reason();
        return false;
    }
    // Named before the parser sees the file: what the extension holds may
    // make the parser itself fail (a buffer without a file, for example).
    if (const auto it = doc.find("extensionsRequired"); it != doc.end())
        for (const json& e : *it)
            if (!gltfExtensionSupported(e.get<std::string>())) {
                // Stops at the first unsupported extension, so a file that requires several is
                // refused with one cause.
                refuseExtension(e.get<std::string>(), file, why);
                return false;
            }
    return true;
}

}  // namespace zv::detail
