/*
 * Moves materials, render settings and navigation settings between a scene document and the
 * engine. For each material entry loadMaterial chooses between updating a live material and
 * creating one, then readMaterial fills it and readTextureRef resolves its textures through the
 * asset manager. The choice rests on a per-renderer set of handles, fed by both loading and
 * writing, that lasts as long as the process. Plain float and bool render settings run through two
 * tables shared by reader and writer, while angles and the wind direction are handled by hand.
 */
#include "scene/Materials.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "assets/AssetManager.h"
#include "core/Log.h"
#include "render/Renderer.h"
#include "scene/Context.h"

namespace zv::serial {

using nlohmann::json;

namespace {

json num(float f) { return double(f); }

// Handles this process wrote to or read from a document, per renderer. Only
// these are matched by a document's "id": a file from another run may name
// the handle of an unrelated material that happens to share its name.
std::unordered_set<uint64_t>& documentMaterials(const Renderer* renderer) {
    static std::unordered_map<const Renderer*, std::unordered_set<uint64_t>> known;
    // The first use for a renderer creates an empty set. Callers may hold the reference while
    // other renderers are added, because unordered_map does not move its elements. Handles are not
    // removed here, so one in the set may name a material that is gone.
    return known[renderer];
}

// The caller must pass a JSON object. Unless all four numbers can be read, out keeps its old
// colour.
void readColor4(const json& object, const char* key, Vec4& out) {
    if (!object.contains(key)) return;
    const json& a = object[key];
    if (!a.is_array() || a.size() < 4) return;
    Vec4 v;
    if (elementFloat(a, 0, v.x) && elementFloat(a, 1, v.y) && elementFloat(a, 2, v.z) && elementFloat(a, 3, v.w))
        out = v;
}

}  // namespace

// The slot changes only when a texture was found, so a failed lookup leaves the material the
// texture it had. The whole string goes to findTexture first; loading it as a file comes second,
// and srgb matters only then.
void readTextureRef(const json& object, SceneContext& engine, const char* key, rhi::TextureHandle& slot, bool srgb) {
    if (!object.is_object() || !object.contains(key)) return;
    std::string s;
    if (!readValue(object, key, s)) return;
    if (!isSafeAssetPath(s)) {
        log(LogLevel::Warn, "Scène : chemin « {} » refusé : il sort du dossier des ressources", s);
        return;
    }
    rhi::TextureHandle h = engine.assets->findTexture(s);
    if (h.generation != 0) {
        slot = h;
        return;
    }
    // Only a name with a dot in it is tried as a file; any other goes straight to the warning.
    if (!s.empty() && s.find('.') != std::string::npos) {
        // The suffix overrides the slot's colour space: "rock.png|lin" loads "rock.png" with srgb
        // false, even for a base colour.
        const bool linear = s.size() > 4 && s.ends_with("|lin");
        const std::string path = linear ? s.substr(0, s.size() - 4) : s;
        h = engine.assets->getTexture(path, linear ? false : srgb);
        if (h.generation != 0) {
            slot = h;
            return;
        }
    }
    log(LogLevel::Warn, "Scène : texture « {} » introuvable", s);
}

// Fills m in place, so a key that is absent or unusable keeps what m had: the default in a fresh
// Material, the current value in a live one that loadMaterial is updating.
void readMaterial(SceneContext& engine, Material& m, const json& o) {
    if (!o.is_object()) {
        noteTypeMismatch("materials");
        return;
    }
    readValue(o, "name", m.name);
    readColor4(o, "baseColor", m.baseColor);
    readValue(o, "metallic", m.metallic);
    readValue(o, "roughness", m.roughness);
    readVec3(o, "emissive", m.emissive);
    readValue(o, "emissiveIntensity", m.emissiveIntensity);
    readValue(o, "normalScale", m.normalScale);
    readValue(o, "alphaCutoff", m.alphaCutoff);
    readValue(o, "transparent", m.transparent);
    // The presence of the key is the switch. A document without "water" therefore turns water off
    // on a live material, and the wind flag below works the same way.
    m.water = o.contains("water");
    if (m.water) {
        const json& w = o["water"];
        readValue(w, "waveHeight", m.waveHeight);
        readValue(w, "waveScale", m.waveScale);
        readValue(w, "waveSpeed", m.waveSpeed);
        readValue(w, "absorption", m.absorption);
        readVec3(w, "deep", m.deepColor);
        readVec3(w, "shallow", m.shallowColor);
        readValue(w, "foam", m.foam);
        readValue(w, "refraction", m.refraction);
    }
    m.wind = o.contains("wind");
    if (m.wind) readValue(o, "wind", m.windSway);
    if (o.contains("textures") && o["textures"].is_object()) {
        const json& t = o["textures"];
        // Base colour and emissive textures hold colours and are loaded as sRGB. The other three
        // hold data, which an sRGB conversion would distort.
        readTextureRef(t, engine, "baseColor", m.baseColorTexture, true);
        readTextureRef(t, engine, "normal", m.normalTexture, false);
        readTextureRef(t, engine, "metallicRoughness", m.metallicRoughnessTexture, false);
        readTextureRef(t, engine, "emissive", m.emissiveTexture, true);
        readTextureRef(t, engine, "occlusion", m.occlusionTexture, false);
    }
}

// An entry updates a live material only when its id is known, not taken, and belongs to a material
// of the same name. If 42 is known and live as "Rock", an entry 42 "Rock" is read into it and 42
// is returned, while an entry 42 "Sand" creates a new material. The set of taken ids is only read
// here; keeping it current is the caller's part.
MaterialHandle loadMaterial(SceneContext& engine, const json& object, const std::unordered_set<uint64_t>& taken) {
    uint64_t id = 0;
    readUint64(object, "id", id);
    const std::string name = valueOr(object, "name", "");
    auto& known = documentMaterials(engine.renderer);
    const MaterialHandle handle = MaterialHandle::fromValue(id);
    // A file of another run may name, as the id of a later material, the
    // handle an earlier one of the same file was just made under.
    if (known.contains(id) && !taken.contains(id)) {
        // A known handle may have lost its material, hence the null test before the names are
        // compared. Updating in place keeps the handle, so whatever already uses it sees the new
        // values.
        if (Material* live = engine.renderer->getMaterial(handle); live && live->name == name) {
            readMaterial(engine, *live, object);
            return handle;
        }
    }
    Material m;
    readMaterial(engine, m, object);
    const MaterialHandle made = engine.renderer->createMaterial(m);
    // From now on a document that carries this handle as its id can be matched to the material.
    known.insert(made.value());
    return made;
}

json writeMaterial(SceneContext& engine, MaterialHandle handle, const Material& m) {
    // Recorded while writing, so that reading this document back in the same process can update
    // the material rather than make a second one.
    documentMaterials(engine.renderer).insert(handle.value());
    json o = {{"id", handle.value()},
              {"name", m.name},
              {"baseColor", json::array({double(m.baseColor.x), double(m.baseColor.y), double(m.baseColor.z),
                                         double(m.baseColor.w)})},
              {"metallic", num(m.metallic)},
              {"roughness", num(m.roughness)},
              {"emissive", vec3ToJson(m.emissive)},
              {"emissiveIntensity", num(m.emissiveIntensity)},
              {"normalScale", num(m.normalScale)},
              {"alphaCutoff", num(m.alphaCutoff)},
              {"transparent", m.transparent}};
    // Written only when on, because readMaterial looks at the key and not at its value: even
    // "water": false would switch it on.
    if (m.water)
        o["water"] = {{"waveHeight", num(m.waveHeight)}, {"waveScale", num(m.waveScale)},
                      {"waveSpeed", num(m.waveSpeed)},   {"absorption", num(m.absorption)},
                      {"deep", vec3ToJson(m.deepColor)},  {"shallow", vec3ToJson(m.shallowColor)},
                      {"foam", num(m.foam)},             {"refraction", num(m.refraction)}};
    if (m.wind) o["wind"] = num(m.windSway);
    json textures = json::object();
    const std::pair<const char*, rhi::TextureHandle> slots[] = {{"baseColor", m.baseColorTexture},
                                                                {"normal", m.normalTexture},
                                                                {"metallicRoughness", m.metallicRoughnessTexture},
                                                                {"emissive", m.emissiveTexture},
                                                                {"occlusion", m.occlusionTexture}};
    // A slot for which the asset manager has no path gets no key, and on reading a missing key
    // leaves the slot as it is.
    for (const auto& [key, texture] : slots)
        if (const std::string* path = engine.assets->texturePath(texture)) textures[key] = *path;
    if (!textures.empty()) o["textures"] = std::move(textures);
    return o;
}

namespace {

// The settings and whether an absent key keeps the current value (true) or
// takes the built-in default (false).
struct FloatSetting {
    // The same key serves reading and writing, so renaming one cuts off the values in scenes
    // already saved.
    const char* key;
    // A pointer to member lets one row reach the setting in the object being read into, in the
    // defaults and in the object being written.
    float RenderSettings::*field;
    bool keepCurrent;
};
struct BoolSetting {
    const char* key;
    bool RenderSettings::*field;
    bool keepCurrent;
};

// One row is enough for a float setting to be loaded and saved. The sun angles are not in the
// table because they are converted between degrees and radians.
constexpr FloatSetting kFloats[] = {
    {"sunIlluminance", &RenderSettings::sunIlluminance, true},
    {"skyIntensity", &RenderSettings::skyIntensity, true},
    {"ambient", &RenderSettings::ambient, true},
    {"fogDensity", &RenderSettings::fogDensity, true},
    {"fogHeightFalloff", &RenderSettings::fogHeightFalloff, true},
    {"shadowDistance", &RenderSettings::shadowDistance, true},
    {"ssaoRadius", &RenderSettings::ssaoRadius, true},
    {"ssaoIntensity", &RenderSettings::ssaoIntensity, true},
    {"exposure", &RenderSettings::exposure, true},
    {"bloom", &RenderSettings::bloom, true},
    {"vignette", &RenderSettings::vignette, true},
    {"ssrIntensity", &RenderSettings::ssrIntensity, false},
    {"ssrDistance", &RenderSettings::ssrDistance, false},
    {"ssrThickness", &RenderSettings::ssrThickness, false},
    {"ssrMaxRoughness", &RenderSettings::ssrMaxRoughness, false},
    {"bloomRadius", &RenderSettings::bloomRadius, false},
    {"renderScale", &RenderSettings::renderScale, false},
    {"sharpen", &RenderSettings::sharpen, false},
    {"focusDistance", &RenderSettings::focusDistance, false},
    {"focusRange", &RenderSettings::focusRange, false},
    {"dofMaxBlur", &RenderSettings::dofMaxBlur, false},
    {"motionBlur", &RenderSettings::motionBlur, false},
    {"sunShafts", &RenderSettings::sunShafts, false},
    {"sunShaftLength", &RenderSettings::sunShaftLength, false},
    {"contrast", &RenderSettings::contrast, false},
    {"saturation", &RenderSettings::saturation, false},
    {"temperature", &RenderSettings::temperature, false},
    {"tint", &RenderSettings::tint, false},
    {"brightness", &RenderSettings::brightness, false},
    {"shadowsLift", &RenderSettings::shadowsLift, false},
    {"highlights", &RenderSettings::highlights, false},
    {"chromaticAberration", &RenderSettings::chromaticAberration, false},
    {"grain", &RenderSettings::grain, false},
    {"windStrength", &RenderSettings::windStrength, false},
    {"windFrequency", &RenderSettings::windFrequency, false},
    {"timeOfDay", &RenderSettings::timeOfDay, false},
    {"daySpeed", &RenderSettings::daySpeed, false},
};
constexpr BoolSetting kBools[] = {
    {"shadows", &RenderSettings::shadows, true},
    {"ssao", &RenderSettings::ssao, true},
    {"ssr", &RenderSettings::ssr, false},
    {"depthOfField", &RenderSettings::depthOfField, false},
};

}  // namespace

void readSceneSettings(RenderSettings& s, const json& o) {
    if (!o.is_object()) {
        noteTypeMismatch("settings");
        return;
    }
    const RenderSettings defaults;
    readAngle(o, "sunAzimuth", s.sunAzimuth);
    readAngle(o, "sunElevation", s.sunElevation);
    for (const FloatSetting& f : kFloats) {
        // The reset comes before the read, so a key that is present but unusable also ends up at
        // the default. Without "exposure" the current exposure stays; without "saturation" the
        // built-in one returns.
        if (!f.keepCurrent) s.*f.field = defaults.*f.field;
        readValue(o, f.key, s.*f.field);
    }
    for (const BoolSetting& b : kBools) {
        if (!b.keepCurrent) s.*b.field = defaults.*b.field;
        readValue(o, b.key, s.*b.field);
    }
    // An absent direction gives the default, not the current one, like the rows with keepCurrent
    // false.
    s.windDirection = vec3FromJson(o, "windDirection", defaults.windDirection);
}

json writeSceneSettings(const RenderSettings& s) {
    json o = json::object();
    o["sunAzimuth"] = toDegrees(s.sunAzimuth);
    o["sunElevation"] = toDegrees(s.sunElevation);
    for (const FloatSetting& f : kFloats) o[f.key] = num(s.*f.field);
    for (const BoolSetting& b : kBools) o[b.key] = s.*b.field;
    o["windDirection"] = vec3ToJson(s.windDirection);
    return o;
}

// Everything is reset first, so the result depends on the document alone and not on what s held.
// An o that is not an object simply yields the defaults, passed through the final clamp.
void readNavSettings(const json& o, NavSettings& s) {
    const NavSettings d;
    s = d;
    readValue(o, "cellSize", s.cellSize);
    readValue(o, "cellHeight", s.cellHeight);
    readValue(o, "agentRadius", s.agentRadius);
    readValue(o, "agentHeight", s.agentHeight);
    readValue(o, "agentMaxClimb", s.agentMaxClimb);
    readValue(o, "agentMaxSlope", s.agentMaxSlope);
    readValue(o, "regionMinSize", s.regionMinSize);
    int64_t tile = d.tileSize;
    // A tile size of 1000 becomes 512 and 4 becomes 16; a missing one keeps the default placed in
    // tile.
    readInt(o, "tileSize", tile, 16, 512);
    s.tileSize = int32_t(tile);
    // This comes last because it has to see the values just read.
    clampNavSettings(s);
}

// Keys are added to o without clearing it, and they must match those in readNavSettings. The slope
// is written and read as it stands, with no degree conversion on either side.
void writeNavSettings(json& o, const NavSettings& s) {
    o["cellSize"] = num(s.cellSize);
    o["cellHeight"] = num(s.cellHeight);
    o["agentRadius"] = num(s.agentRadius);
    o["agentHeight"] = num(s.agentHeight);
    o["agentMaxClimb"] = num(s.agentMaxClimb);
    o["agentMaxSlope"] = num(s.agentMaxSlope);
    o["regionMinSize"] = num(s.regionMinSize);
    o["tileSize"] = s.tileSize;
}

}  // namespace zv::serial
