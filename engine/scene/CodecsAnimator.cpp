// The animator codec.
#include <algorithm>

#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/AssetManager.h"
#include "assets/Model.h"
#include "scene/Codecs.h"
#include "scene/Context.h"

namespace zv::serial {

namespace {

// Widening to double is exact: 0.1f is written as 0.10000000149011612 and narrows back to the same
// float.
json num(float f) { return double(f); }

}  // namespace

// The entity must already have an AnimatorComponent. Imports, events, feet, root motion, layers
// and graph are written only when in use; readAnimator turns their absence back into the empty
// state.
void writeAnimator(World& w, Entity e, json& j) {
    const AnimatorComponent& a = w.get<AnimatorComponent>(e);
    // The clip is stored by name, so a model whose animations change order still finds it.
    j["clip"] = currentClipName(a);
    j["speed"] = num(a.speed);
    j["playing"] = a.playing;
    j["loop"] = a.loop;
    if (hasStates(a.stateMachine)) j["graph"] = stateMachineToJson(a.stateMachine);
    if (!a.imports.empty()) j["imports"] = a.imports;
    if (!a.events.empty()) {
        json events = json::array();
        for (const AnimEvent& ev : a.events) events.push_back(json::array({ev.clip, double(ev.time), ev.name}));
        j["events"] = std::move(events);
    }
    if (a.feet) j["feet"] = json::array({a.leftFoot, a.rightFoot});
    if (a.rootMotion != 0) j["rootMotion"] = json::array({int(a.rootMotion), a.rootBone});
    if (!a.lookAtBone.empty())
        j["lookAt"] = json::array({a.lookAtBone, double(a.lookAtWeight), toDegrees(a.lookAtMaxAngle)});
    if (!a.layers.empty()) {
        json layers = json::array();
        // The target weight is stored, not the current one, so a save in the middle of a fade
        // keeps the value the layer was heading for.
        for (const AnimLayer& l : a.layers)
            layers.push_back({{"name", l.name},
                              {"clip", l.clip},
                              {"mask", l.mask},
                              {"weight", num(l.targetWeight)},
                              {"loop", l.loop},
                              {"additive", l.additive},
                              {"speed", num(l.speed)}});
        j["layers"] = std::move(layers);
    }
}

// Order matters here: imports come first so that their animations exist when play looks up the
// saved clip name near the end.
void readAnimator(World& w, Entity e, const json& j) {
    AnimatorComponent* found = w.tryGet<AnimatorComponent>(e);
    if (!found) {
        // A model whose file is missing builds no animator; keep the settings
        // on its root so that the next save still holds them.
        const ModelComponent* mc = w.tryGet<ModelComponent>(e);
        // No model component, or a model that did load, means there is nothing to preserve, and
        // the settings are ignored.
        if (!mc || mc->model) return;
        found = &w.add<AnimatorComponent>(e);
    }
    AnimatorComponent& a = *found;
    if (!j.is_object()) {
        noteTypeMismatch("Animator");
        return;
    }

    a.imports.clear();
    if (j.contains("imports") && j["imports"].is_array() && activeLoad && activeLoad->engine) {
        for (const json& item : j["imports"]) {
            if (!item.is_string()) {
                noteTypeMismatch("imports");
                continue;
            }
            const std::string path = item.get<std::string>();
            if (!isSafeAssetPath(path)) continue;
            const auto model = activeLoad->engine->assets->getModel(path);
            // A path is kept only if its model loads and adds at least one animation.
            if (model && importAnimations(a, *model) > 0) a.imports.push_back(path);
        }
    }

    a.events.clear();
    if (j.contains("events") && j["events"].is_array()) {
        for (const json& item : j["events"]) {
            AnimEvent ev;
            // The size is checked before the elements are read. A malformed event is dropped alone
            // and the others stay.
            if (!item.is_array() || item.size() < 3 || !elementString(item, 0, ev.clip) ||
                !elementFloat(item, 1, ev.time) || !elementString(item, 2, ev.name))
                continue;
            a.events.push_back(std::move(ev));
        }
    }

    // The presence of the key is itself the switch; the array only supplies the two bone names.
    a.feet = j.contains("feet");
    if (a.feet && j["feet"].is_array() && j["feet"].size() >= 2) {
        elementString(j["feet"], 0, a.leftFoot);
        elementString(j["feet"], 1, a.rightFoot);
    }

    a.rootMotion = 0;
    if (j.contains("rootMotion")) {
        const json& r = j["rootMotion"];
        if (r.is_array() && !r.empty()) {
            int64_t mode = 0;
            // readInt wants an object and a key, so the bare element is wrapped in a temporary
            // object. The range 0 to 2 keeps the cast to uint8_t lossless.
            readInt(json{{"m", r[0]}}, "m", mode, 0, 2);
            a.rootMotion = uint8_t(mode);
            if (r.size() >= 2) elementString(r, 1, a.rootBone);
        } else {
            noteTypeMismatch("rootMotion");
        }
    }

    if (j.contains("lookAt")) {
        const json& l = j["lookAt"];
        // Values are gathered in locals first, so an array with one bad element changes nothing in
        // the component.
        float weight = a.lookAtWeight, degrees = 0;
        std::string bone;
        if (l.is_array() && l.size() >= 3 && elementString(l, 0, bone) && elementFloat(l, 1, weight) &&
            elementFloat(l, 2, degrees)) {
            a.lookAtBone = bone;
            a.lookAtWeight = weight;
            a.lookAtMaxAngle = toRadians(degrees);
        }
    }

    a.layers.clear();
    if (j.contains("layers") && j["layers"].is_array()) {
        for (const json& item : j["layers"]) {
            AnimLayer layer;
            readValue(item, "name", layer.name);
            readValue(item, "clip", layer.clip);
            readValue(item, "mask", layer.mask);
            const float weight = valueOr(item, "weight", 1.0f);
            // Both weights get the same value, so a loaded layer starts at full strength instead
            // of fading in.
            layer.weight = weight;
            layer.targetWeight = weight;
            layer.loop = valueOr(item, "loop", true);
            layer.additive = valueOr(item, "additive", false);
            layer.speed = valueOr(item, "speed", 1.0f);
            a.layers.push_back(std::move(layer));
        }
    }

    // If the name is not found, the first animation is taken, or -1 when there is no model or it
    // has no animations. Speed, playing and loop follow, so the saved values win over whatever
    // play sets.
    if (!play(a, valueOr(j, "clip", ""), 0.0f)) a.clip = a.model && !a.model->animations.empty() ? 0 : -1;
    a.speed = valueOr(j, "speed", 1.0f);
    a.playing = valueOr(j, "playing", true);
    a.loop = valueOr(j, "loop", true);

    AnimStateMachine machine;
    // A graph that fails to read is replaced by a fresh machine, so a half-filled one never
    // reaches the component. The reset below has to follow the move, since it acts on the stored
    // machine.
    if (j.contains("graph") && !readStateMachine(j["graph"], machine, "Scène")) machine = AnimStateMachine{};
    a.stateMachine = std::move(machine);
    reset(a.stateMachine);
}

}  // namespace zv::serial
