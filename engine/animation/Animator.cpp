/*
 * Edits the playback fields of an AnimatorComponent; time and sampling advance later, in
 * updateAnimator. A clip or state change records the outgoing clip with its time, and the update
 * blends away from it over the fade. Only one outgoing clip is stored, so a change during a fade
 * drops the older one. Clips and bones are looked up in the animator's model, which
 * importAnimations replaces with an extended private copy.
 */
#include "animation/Animator.h"

#include <cctype>
#include <cmath>
#include <memory>

#include "animation/StateMachine.h"
#include "assets/Model.h"

namespace zv {

int findAnimation(const Model& model, const std::string& name) {
    for (size_t i = 0; i < model.animations.size(); ++i)
        if (model.animations[i].name == name) return static_cast<int>(i);
    return -1;
}

// The last colon counts, so "a:rig:Left_Foot" becomes "leftfoot".
std::string normalizeBoneName(std::string name) {
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) name.erase(0, colon + 1);
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (c == ' ' || c == '-' || c == '.' || c == '_') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// Two passes, so an exact match late in the node list still wins over an earlier node that matches
// only in normalised form.
int findBone(const Model& model, const std::string& name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].name == name) return static_cast<int>(i);
    const std::string n = normalizeBoneName(name);
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (normalizeBoneName(model.nodes[i].name) == n) return static_cast<int>(i);
    return -1;
}

// Aliases are tried in table order and each goes through findBone, so "rig:left_foot" is already
// found by "LeftFoot".
int footBone(const Model& model, bool left) {
    static const char* const kLeft[] = {"LeftFoot", "foot.L", "Foot_L", "L_Foot", "LeftAnkle", "l_foot"};
    static const char* const kRight[] = {"RightFoot", "foot.R", "Foot_R", "R_Foot", "RightAnkle", "r_foot"};
    for (const char* name : left ? kLeft : kRight) {
        const int b = findBone(model, name);
        if (b >= 0) return b;
    }
    return -1;
}

namespace {

// 0 for an index outside the model's clips, so a stale index is never read.
float clipDuration(const AnimatorComponent& a, int clip) {
    if (!a.model || clip < 0 || static_cast<size_t>(clip) >= a.model->animations.size()) return 0.0f;
    return a.model->animations[static_cast<size_t>(clip)].duration;
}

}  // namespace

bool play(AnimatorComponent& a, const std::string& clip, float fade) {
    if (!a.model) return false;
    const int i = findAnimation(*a.model, clip);
    if (i < 0) return false;
    playClip(a, i, fade);
    return true;
}

void playClip(AnimatorComponent& a, int clip, float fade) {
    // A clip that has stopped playing is not caught here and starts again from 0.
    if (clip == a.clip && a.playing) return;
    if (fade > 0.0f && a.clip >= 0) {
        a.fadeFromClip = a.clip;
        a.fadeFromTime = a.time;
        a.fadeElapsed = 0.0f;
        a.fadeDuration = fade;
    } else {
        // Clears a fade that may still be running; otherwise the old outgoing clip would go on
        // mixing into a hard cut.
        a.fadeFromClip = -1;
    }
    a.clip = clip;
    a.time = 0.0f;
    a.playing = true;
}

// The pointer refers into the model's clip name, so it must not outlive the model.
const char* currentClipName(const AnimatorComponent& a) {
    if (!a.model || a.clip < 0 || static_cast<size_t>(a.clip) >= a.model->animations.size()) return "—";
    return a.model->animations[static_cast<size_t>(a.clip)].name.c_str();
}

float normalizedTime(const AnimatorComponent& a) {
    if (hasStates(a.stateMachine) && a.blendClip >= 0) return a.blendTime;
    if (a.model && a.clip >= 0 && static_cast<size_t>(a.clip) < a.model->animations.size()) {
        const float d = a.model->animations[static_cast<size_t>(a.clip)].duration;
        // A clip without length counts as finished, which also avoids a division by zero.
        return d > 0.0f ? a.time / d : 1.0f;
    }
    return 0.0f;
}

// An index out of range changes nothing, so sm.current stays valid. A state whose clip the model
// lacks is still entered, with clip -1.
void enterState(AnimatorComponent& a, int state, float fade) {
    AnimStateMachine& sm = a.stateMachine;
    if (state < 0 || static_cast<size_t>(state) >= sm.states.size()) return;
    // The first state entered cuts in without a fade.
    const bool hadState = sm.current >= 0;
    sm.current = state;
    std::string clipA, clipB;
    float weight = 0.0f;
    resolveClips(sm, sm.states[static_cast<size_t>(state)], clipA, clipB, weight);
    const int next = a.model ? findAnimation(*a.model, clipA) : -1;
    if (hadState && fade > 0.0f && a.clip >= 0) {
        // A fade has room for one outgoing clip, so a blend hands over its heavier half. Its time
        // comes from the shared phase: phase 0.25 of a 2 s clip gives 0.5 s.
        if (a.blendClip >= 0 && a.blendWeight > 0.5f) {
            a.fadeFromClip = a.blendClip;
            a.fadeFromTime = clipDuration(a, a.blendClip) * a.blendTime;
        } else {
            a.fadeFromClip = a.clip;
            a.fadeFromTime = a.clip == a.blendClip ? clipDuration(a, a.clip) * a.blendTime : a.time;
        }
        a.fadeElapsed = 0.0f;
        a.fadeDuration = fade;
    } else {
        a.fadeFromClip = -1;
    }
    a.clip = next;
    a.blendClip = -1;
    a.blendWeight = 0.0f;
    a.time = 0.0f;
    a.blendTime = 0.0f;
    a.playing = true;
}

bool setState(AnimatorComponent& a, const std::string& state, float fade) {
    const int s = findState(a.stateMachine, state);
    if (s < 0) return false;
    enterState(a, s, fade);
    return true;
}

// The pointer refers into a.layers and is invalid once playLayer appends another layer.
AnimLayer* findLayer(AnimatorComponent& a, const std::string& name) {
    for (AnimLayer& l : a.layers)
        if (l.name == name) return &l;
    return nullptr;
}

void playLayer(AnimatorComponent& a, const std::string& name, const std::string& clip, const std::string& mask,
               float fade, bool loop, bool additive) {
    AnimLayer* l = findLayer(a, name);
    if (!l) {
        AnimLayer fresh;
        fresh.name = name;
        a.layers.push_back(std::move(fresh));
        l = &a.layers.back();
    }
    // The same clip asked for again while still audible in the pose keeps its time and weight, so
    // a layer fading out at 0.4 rises again from 0.4 without a jump.
    if (l->clip != clip || l->weight <= 0.001f) l->time = 0.0f;
    l->clip = clip;
    l->mask = mask;
    l->targetWeight = 1.0f;
    l->fadeTime = fade;
    l->loop = loop;
    l->additive = additive;
    if (fade <= 0.0f) l->weight = 1.0f;
}

// The layer stays in the list with target weight 0; applyLayers does the fading. Null means there
// was no such layer.
AnimLayer* stopLayer(AnimatorComponent& a, const std::string& name, float fade) {
    AnimLayer* l = findLayer(a, name);
    if (!l) return nullptr;
    l->fadeTime = fade;
    l->targetWeight = 0.0f;
    if (fade <= 0.0f) l->weight = 0.0f;
    return l;
}

// The reference is invalid after the next goal is appended. Bone names are compared exactly here,
// so two spellings of one bone make two goals.
IkTarget& ikTarget(AnimatorComponent& a, const std::string& bone) {
    for (IkTarget& t : a.ikTargets)
        if (t.bone == bone) return t;
    IkTarget t;
    t.bone = bone;
    a.ikTargets.push_back(std::move(t));
    return a.ikTargets.back();
}

int importAnimations(AnimatorComponent& a, const Model& source) {
    if (!a.model || source.animations.empty()) return 0;
    // Other animators may share the model, so the clips go into a copy and their clip lists stay
    // as they are.
    auto copy = std::make_shared<Model>(*a.model);

    std::vector<int> map(source.nodes.size(), -1);
    for (size_t i = 0; i < source.nodes.size(); ++i) map[i] = findBone(*copy, source.nodes[i].name);
    const auto mapped = [&](int node) { return node >= 0 && static_cast<size_t>(node) < map.size() && map[static_cast<size_t>(node)] >= 0; };

    int ref = -1;
    for (const AnimationClip& clip : source.animations) {
        for (const AnimationTrack& t : clip.tracks) {
            if (t.path == TrackPath::Translation && mapped(t.node)) {
                ref = t.node;
                break;
            }
        }
    }
    // Rest heights of the reference bone give the scale: 100 in the source and 1 in the target
    // make 0.01. A height near zero says nothing, so the ratio stays 1.
    float ratio = 1.0f;
    if (ref >= 0) {
        const float hs = std::fabs(source.nodes[static_cast<size_t>(ref)].translation.y);
        const float ht = std::fabs(copy->nodes[static_cast<size_t>(map[static_cast<size_t>(ref)])].translation.y);
        if (hs > 0.0001f && ht > 0.0001f) ratio = ht / hs;
    }

    int count = 0;
    for (const AnimationClip& clip : source.animations) {
        AnimationClip added;
        added.name = clip.name;
        added.duration = clip.duration;
        for (const AnimationTrack& t : clip.tracks) {
            // Scale tracks and the translations of other bones are left out, which keeps the
            // target's own proportions.
            if (!mapped(t.node) || t.path == TrackPath::Scale) continue;
            if (t.path != TrackPath::Rotation && t.node != ref) continue;
            AnimationTrack taken = t;
            taken.node = map[static_cast<size_t>(t.node)];
            if (t.path == TrackPath::Translation)
                for (Vec4& v : taken.values) v = {ratio * v.x, ratio * v.y, ratio * v.z, 0.0f};
            added.tracks.push_back(std::move(taken));
        }
        if (added.tracks.empty()) continue;
        const int existing = findAnimation(*copy, added.name);
        // Replacing in place keeps the clip's index, so indices already stored in the animator
        // still name the same clip.
        if (existing >= 0) {
            AnimationClip& target = copy->animations[static_cast<size_t>(existing)];
            target.duration = added.duration;
            target.tracks = std::move(added.tracks);
        } else {
            copy->animations.push_back(std::move(added));
        }
        ++count;
    }
    a.model = std::move(copy);
    // -2 asks applyRootMotion to search for the root bone again, as the new clips may supply one.
    a.rootBoneIndex = -2;
    return count;
}

}  // namespace zv
