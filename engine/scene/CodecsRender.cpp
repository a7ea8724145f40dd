// Codecs of the components that place and draw things, and of models and
// their animators.
#include <algorithm>
#include <cmath>

#include "assets/AssetManager.h"
#include "core/Log.h"
#include "render/Renderer.h"
#include "render/terrain/TerrainFile.h"
#include "scene/Codecs.h"
#include "scene/Context.h"
#include "scene/StagedFiles.h"

namespace zv::serial {

namespace {

json num(float f) { return double(f); }

// Sizes that allocate: a document may not ask for more than this.
constexpr int64_t kMaxParticles = 1'000'000;
constexpr int64_t kMaxTerrainResolution = 4097;

// The document's id is a key into the table of the load in progress, never a handle in itself. An
// id that is not in the table gives the engine's default material, and a missing or badly typed id
// is looked up as 0. Outside a load the handle is empty.
MaterialHandle materialFromDocument(const json& j) {
    uint64_t id = 0;
    readUint64(j, "material", id);
    if (!activeLoad || !activeLoad->engine) return {};
    const auto it = activeLoad->materials.find(id);
    return it != activeLoad->materials.end() ? it->second : activeLoad->engine->defaultMaterial;
}

// Unit length within float rounding is kept as it is, so that reading a
// saved rotation gives back the same bits.
Quat normalised(Quat q) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // The comparison is negated so that a NaN length is caught as well. A zero, NaN or infinite
    // length leaves no direction to scale, so the result is the identity rotation.
    if (!(len2 > 0.0f) || !std::isfinite(len2)) return {0, 0, 0, 1};
    if (std::fabs(len2 - 1.0f) <= 4e-7f) return q;
    // For {0, 0, 0, 2} the squared length is 4, inv is 0.5 and the result is {0, 0, 0, 1}.
    const float inv = 1.0f / std::sqrt(len2);
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

}  // namespace

// Anything that cannot be read in full gives the identity, never a mix of read and default parts.
// A wrong size is dropped silently, while an element that is not a finite number is counted by
// elementFloat. Only the first four elements are used, so maxSize just decides whether a longer
// array is accepted.
Quat readQuat(const json& array, size_t minSize, size_t maxSize) {
    if (!array.is_array() || array.size() < minSize || array.size() > maxSize) return {0, 0, 0, 1};
    Quat q;
    if (!elementFloat(array, 0, q.x) || !elementFloat(array, 1, q.y) || !elementFloat(array, 2, q.z) ||
        !elementFloat(array, 3, q.w))
        return {0, 0, 0, 1};
    return normalised(q);
}

void writeTransform(const TransformComponent& c, json& j) {
    j["position"] = vec3ToJson(c.position);
    // The order x, y, z, w is the one readQuat expects.
    j["rotation"] = json::array({double(c.rotation.x), double(c.rotation.y), double(c.rotation.z),
                                 double(c.rotation.w)});
    j["scale"] = vec3ToJson(c.scale);
}

void readTransform(TransformComponent& c, const json& j) {
    readVec3(j, "position", c.position);
    // The const operator[] must not be asked for a missing key, hence the contains test. SIZE_MAX
    // lets extra elements pass. A damaged rotation becomes the identity, whereas a damaged
    // position or scale keeps the component's value.
    if (j.is_object() && j.contains("rotation")) c.rotation = readQuat(j["rotation"], 4, SIZE_MAX);
    readVec3(j, "scale", c.scale);
}

void writeMeshRenderer(const MeshRendererComponent& c, json& j) {
    // Outside a save, or when the renderer no longer has the mesh, neither key is written, and
    // readMeshRenderer then resolves two empty strings.
    if (c.mesh.generation != 0 && activeSave && activeSave->renderer->hasMesh(c.mesh)) {
        if (const std::string* name = activeSave->renderer->meshName(c.mesh)) j["mesh"] = *name;
        const std::string* source = activeSave->renderer->meshSource(c.mesh);
        if (source && !source->empty()) j["source"] = *source;
    }
    // This is the raw handle value, the same number writeMaterial stores as the material's "id",
    // which is how the two are joined again on load.
    j["material"] = c.material.value();
    j["castShadows"] = c.castShadows;
    j["visible"] = c.visible;
}

void readMeshRenderer(MeshRendererComponent& c, const json& j) {
    const std::string name = valueOr(j, "mesh", "");
    const std::string source = valueOr(j, "source", "");
    if (activeLoad && activeLoad->engine) {
        SceneContext& engine = *activeLoad->engine;
        MeshHandle mesh = engine.assets->resolveMesh(name, source);
        // Generation 0 marks a handle that names nothing; the entity then gets the cube in slot 0.
        // With no load in progress c.mesh is left as it was.
        if (mesh.generation == 0) {
            log(LogLevel::Warn, "Scène : maillage « {} » introuvable, remplacé par un cube", name);
            mesh = engine.primitiveMeshes[0];
        }
        c.mesh = mesh;
    }
    c.material = materialFromDocument(j);
    c.castShadows = valueOr(j, "castShadows", true);
    c.visible = valueOr(j, "visible", true);
}

void writePointLight(const PointLightComponent& c, json& j) {
    j["color"] = vec3ToJson(c.color);
    j["intensity"] = num(c.intensity);
    j["radius"] = num(c.radius);
    // Both keys are written only when on, which works because readPointLight takes a missing one
    // as off.
    if (c.shadows) j["shadows"] = true;
    if (c.spot) j["spot"] = json::array({toDegrees(c.spotInner), toDegrees(c.spotOuter)});
}

void readPointLight(PointLightComponent& c, const json& j) {
    readVec3(j, "color", c.color);
    readValue(j, "intensity", c.intensity);
    readValue(j, "radius", c.radius);
    c.shadows = valueOr(j, "shadows", false);
    // Spot goes off first and comes back only when both angles were read, so a missing or broken
    // pair gives a plain point light. The locals keep a half-read pair out of the component: [20,
    // "x"] changes neither angle.
    c.spot = false;
    if (j.is_object() && j.contains("spot")) {
        const json& s = j["spot"];
        float inner = 0, outer = 0;
        if (s.is_array() && s.size() == 2 && elementFloat(s, 0, inner) && elementFloat(s, 1, outer)) {
            c.spot = true;
            c.spotInner = toRadians(inner);
            c.spotOuter = toRadians(outer);
        }
    }
}

void writeDecal(const DecalComponent& c, json& j) {
    json o = {{"material", c.material.value()},
              {"opacity", num(c.opacity)},
              {"angleFade", num(c.angleFade)},
              {"lifetime", num(c.lifetime)}};
    // The swap replaces whatever j held, so the result has exactly these four keys.
    j.swap(o);
}

void readDecal(DecalComponent& c, const json& j) {
    c.material = materialFromDocument(j);
    c.opacity = valueOr(j, "opacity", 1.0f);
    c.angleFade = valueOr(j, "angleFade", 0.2f);
    c.lifetime = valueOr(j, "lifetime", 0.0f);
    // The age is run-time state that writeDecal does not save, so a loaded decal starts again from
    // zero.
    c.age = 0;
}

void writeReflectionProbe(const ReflectionProbeComponent& c, json& j) {
    json o = {{"extents", vec3ToJson(c.extents)},
              {"intensity", num(c.intensity)},
              {"blend", num(c.blend)},
              {"realtime", c.realtime}};
    j.swap(o);
}

void readReflectionProbe(ReflectionProbeComponent& c, const json& j) {
    readVec3(j, "extents", c.extents);
    readValue(j, "intensity", c.intensity);
    readValue(j, "blend", c.blend);
    c.realtime = valueOr(j, "realtime", false);
    // Neither of these two members is in the document. The probe comes back without a slot and
    // marked for capture, whatever the component held before the read.
    c.needsCapture = true;
    c.slot = -1;
}

void writeCamera(const CameraComponent& c, json& j) {
    j["fov"] = toDegrees(c.fov);
    j["near"] = num(c.near);
    j["primary"] = c.primary;
    // For a perspective camera these keys are absent, and readCamera then leaves the component's
    // own height and far distance alone.
    if (c.orthographic) {
        j["orthographic"] = true;
        j["orthoHeight"] = num(c.orthoHeight);
        j["far"] = num(c.far);
    }
}

// Below this a value read from a scene is damage: a near plane at or behind
// the eye breaks the projection, a terrain of no size has no cells.
constexpr float kMinCameraNear = 0.001f;
constexpr float kMinTerrainSize = 1.0f;

// The test is written as value >= minimum so that a NaN fails it and is raised too. With a minimum
// of 0.001, a value of -5 becomes 0.001 with a warning, while 0.001 itself passes.
void clampBelow(float& value, float minimum, const char* what) {
    if (value >= minimum) return;
    log(LogLevel::Warn, "Scène : {} {} hors limites, ramené à {}", what, value, minimum);
    value = minimum;
}

void readCamera(CameraComponent& c, const json& j) {
    readAngle(j, "fov", c.fov);
    readValue(j, "near", c.near);
    // The clamp runs whether or not the key was present, so it also covers the value the component
    // came with.
    clampBelow(c.near, kMinCameraNear, "plan proche de la caméra");
    readValue(j, "orthographic", c.orthographic);
    readValue(j, "orthoHeight", c.orthoHeight);
    readValue(j, "far", c.far);
    readValue(j, "primary", c.primary);
}

void writeParticleEmitter(const ParticleEmitterComponent& c, json& j) {
    j["rate"] = num(c.rate);
    j["lifetime"] = num(c.lifetime);
    j["lifetimeJitter"] = num(c.lifetimeJitter);
    j["velocity"] = vec3ToJson(c.velocity);
    j["spread"] = num(c.spread);
    j["speedJitter"] = num(c.speedJitter);
    j["emitBox"] = vec3ToJson(c.emitBox);
    j["gravity"] = vec3ToJson(c.gravity);
    j["drag"] = num(c.drag);
    j["sizeStart"] = num(c.sizeStart);
    j["sizeEnd"] = num(c.sizeEnd);
    j["colorStart"] = vec3ToJson(c.colorStart);
    j["colorEnd"] = vec3ToJson(c.colorEnd);
    j["alphaStart"] = num(c.alphaStart);
    j["alphaEnd"] = num(c.alphaEnd);
    j["additive"] = c.additive;
    j["emitting"] = c.emitting;
    j["shape"] = c.shape;
    j["maxParticles"] = c.maxParticles;
}

// A missing or badly typed key leaves its field untouched, so the values the component arrives
// with act as the defaults.
void readParticleEmitter(ParticleEmitterComponent& c, const json& j) {
    readValue(j, "rate", c.rate);
    readValue(j, "lifetime", c.lifetime);
    readValue(j, "lifetimeJitter", c.lifetimeJitter);
    readVec3(j, "velocity", c.velocity);
    readValue(j, "spread", c.spread);
    readValue(j, "speedJitter", c.speedJitter);
    readVec3(j, "emitBox", c.emitBox);
    readVec3(j, "gravity", c.gravity);
    readValue(j, "drag", c.drag);
    readValue(j, "sizeStart", c.sizeStart);
    readValue(j, "sizeEnd", c.sizeEnd);
    readVec3(j, "colorStart", c.colorStart);
    readVec3(j, "colorEnd", c.colorEnd);
    readValue(j, "alphaStart", c.alphaStart);
    readValue(j, "alphaEnd", c.alphaEnd);
    readValue(j, "additive", c.additive);
    readValue(j, "emitting", c.emitting);
    // readInt works on int64_t, so the 32-bit fields pass through v. The range given to it is what
    // makes the cast back lossless.
    int64_t v = c.shape;
    if (readInt(j, "shape", v, INT32_MIN, INT32_MAX)) c.shape = int32_t(v);
    v = c.maxParticles;
    // A request for 5000000 particles is cut to 1000000 and -3 becomes 0.
    if (readInt(j, "maxParticles", v, 0, kMaxParticles)) c.maxParticles = int32_t(v);
}

void writeTerrain(const TerrainComponent& c, json& j) {
    // This must come before c.file is copied into the object below, since saving is what names a
    // new terrain's file. An unmodified terrain that already has a file is not written again.
    if (activeSave && !terrainFilesHeld && c.hasHeights() && (c.modified || c.file.empty())) {
        // The heights live in their own file, written (and named, for a new
        // terrain) as the scene is saved. The registry hands the World's own
        // component here, so it may be updated in place.
        if (activeStaging) activeStaging->stageTerrain(const_cast<TerrainComponent&>(c), "terrain");
        else saveTerrainFile(activeSave->assets->root(), const_cast<TerrainComponent&>(c), "terrain");
    }
    json layers = json::array();
    for (const TerrainLayer& layer : c.layers)
        layers.push_back({{"texture", layer.texture}, {"color", vec3ToJson(layer.color)}, {"tiling", num(layer.tiling)}});
    json o = {{"file", c.file},
              {"size", num(c.size)},
              {"resolution", c.resolution},
              {"roughness", num(c.roughness)},
              {"layers", std::move(layers)}};
    j.swap(o);
}

void readTerrain(TerrainComponent& c, const json& j) {
    // readAssetPath leaves its target alone on failure, so without this a missing or refused path
    // would keep the previous terrain's file name.
    c.file.clear();
    readAssetPath(j, "file", c.file);
    readValue(j, "size", c.size);
    clampBelow(c.size, kMinTerrainSize, "taille du terrain");
    int64_t resolution = c.resolution;
    // A resolution of 1 becomes 2, and 10000 becomes 4097.
    if (readInt(j, "resolution", resolution, 2, kMaxTerrainResolution)) c.resolution = int32_t(resolution);
    readValue(j, "roughness", c.roughness);
    if (j.is_object() && j.contains("layers") && j["layers"].is_array()) {
        const json& layers = j["layers"];
        // Entries past the fourth are ignored, and layers the document does not mention keep their
        // values. An entry that is not an object is skipped without shifting the others: its index
        // in the file stays its index in c.layers.
        for (size_t i = 0; i < 4 && i < layers.size(); ++i) {
            const json& l = layers[i];
            if (!l.is_object()) {
                noteTypeMismatch("layers");
                continue;
            }
            TerrainLayer& layer = c.layers[i];
            layer.texture.clear();
            readAssetPath(l, "texture", layer.texture);
            if (l.contains("color") && l["color"].is_array() && l["color"].size() == 3) readVec3(l, "color", layer.color);
            layer.tiling = valueOr(l, "tiling", 0.25f);
        }
    }
    // The heights, splat and GPU data belong to the terrain as it was before this read. They go
    // together with the loaded flag, so that none of them is taken for the contents of the file
    // just named.
    c.loaded = false;
    c.heights.clear();
    c.splat.clear();
    c.gpu.reset();
}

// Only the path is saved; readModel gets everything else back from the asset manager.
void writeModel(World& w, Entity e, json& j) { j["path"] = w.get<ModelComponent>(e).path; }

void readModel(World& w, Entity e, const json& j) {
    std::string path;
    // A path refused (it said why) or of the wrong type names no model: stop there.
    if (!readAssetPath(j, "path", path) && j.is_object() && j.contains("path")) return;
    if (!activeLoad || !activeLoad->engine) return;
    SceneContext& engine = *activeLoad->engine;
    // A missing "path" key also gets this far, with an empty string; only a key that is present
    // but unusable returned above.
    std::shared_ptr<Model> model = engine.assets->getModel(path);
    if (model) {
        engine.assets->instantiateModel(model, w, e);
        return;
    }
    if (path.empty()) return;  // the asset manager said the path is empty
    // A recorded problem means the model could not be read, no record means it was not found, and
    // the two get different warnings.
    if (const std::string* problem = engine.assets->modelProblem(path))
        log(LogLevel::Warn, "Scène : modèle « {} » illisible ({})", path, *problem);
    else
        log(LogLevel::Warn, "Scène : modèle « {} » introuvable", path);
    // The path stays on the entity, so saving the scene again does not lose
    // the model the user placed while its file is missing.
    if (!path.empty() && !w.has<ModelComponent>(e)) w.add<ModelComponent>(e).path = path;
}

}  // namespace zv::serial
