/*
 * Checks the animation module against values worked out by hand: clip time, sampling, fades, state
 * machines, events, layers, root motion, import and bone lookup. Most tests step one Rig through
 * updateAnimator; those on reporting, event delivery and jobs run updateAnimators over a whole
 * world. Clips are mostly constant or linear, so a position or an angle directly reveals the time
 * or weight that was used. The event callback is process-wide, so tests that set it put an empty
 * one back.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "AnimTestRig.h"
#include "animation/AnimationCallbacks.h"
#include "animation/StateMachine.h"
#include "core/JobSystem.h"

namespace zv {
namespace {

using namespace zv::test;

// Compares component by component, so eps bounds each axis and not the distance.
void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(AnimationPlayback, TimeRules) {
    struct Case {
        const char* what;
        float duration, start, dt, speed;
        bool loop;
        float time, phase;
    };
    // One step each: the time moves by dt × speed, then wraps or clamps. Looping, 1.9 + 0.2 = 2.1
    // wraps to 0.1, a phase of 0.1 / 2 = 0.05; in reverse, 0.1 - 0.2 wraps to 1.9. Without looping
    // the time stops at 2 or 0. A duration of 0 must give 0 for both, not a division by zero.
    const Case cases[] = {
        {"boucle", 2, 1.9f, 0.2f, 1, true, 0.1f, 0.05f},
        {"sans boucle", 2, 1.9f, 0.2f, 1, false, 2.0f, 1.0f},
        {"à l'envers", 2, 0.1f, 0.2f, -1, true, 1.9f, 0.95f},
        {"à l'envers sans boucle", 2, 0.1f, 0.2f, -1, false, 0.0f, 0.0f},
        {"durée nulle", 0, 0.5f, 0.2f, 1, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = biped();
        model->animations.push_back(slide("marche", c.duration, 0.5f, 2.5f));
        Rig rig(model);
        rig.a().time = c.start;
        rig.a().speed = c.speed;
        rig.a().loop = c.loop;
        rig.update(c.dt);
        EXPECT_NEAR(rig.a().time, c.time, 1e-5f);
        // blendTime carries the normalized phase even though no second clip is being blended.
        EXPECT_NEAR(rig.a().blendTime, c.phase, 1e-5f);
    }
    // A clip of duration 0 shows its first keys.
    auto model = biped();
    // Both keys share time 0, so the expected 0.5 shows that the earlier one is chosen over 2.5.
    model->animations.push_back(slide("figé", 0, 0.5f, 2.5f));
    Rig rig(model);
    rig.update(0.1f);
    EXPECT_NEAR(rig.node(0).position.x, 0.5f, 1e-6f);
}

TEST(AnimationPlayback, TrackSampling) {
    // A single key holds before and after its own time.
    const AnimationTrack one = track(0, TrackPath::Translation, {0.5f}, {{1, 2, 3, 0}});
    EXPECT_EQ(sampleTrack(one, 0).y, 2.0f);
    EXPECT_EQ(sampleTrack(one, 9).z, 3.0f);
    EXPECT_EQ(sampleTrack(AnimationTrack{}, 1).x, 0.0f);
    // A stepped track changes exactly at the key's time, not just after it.
    const AnimationTrack step = track(0, TrackPath::Translation, {0, 1}, {{1, 0, 0, 0}, {2, 0, 0, 0}}, 0);
    EXPECT_EQ(sampleTrack(step, 0.99f).x, 1.0f);
    EXPECT_EQ(sampleTrack(step, 1.0f).x, 2.0f);
    // The keys are unevenly spaced: time 2 is halfway between 1 and 3, so x is 1 + (5 - 1) × 0.5 =
    // 3.
    const AnimationTrack lin = track(0, TrackPath::Translation, {0, 1, 3}, {{0, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}});
    EXPECT_NEAR(sampleTrack(lin, 2).x, 3.0f, 1e-6f);
    // A NaN time compares false with every key, so the search must still end on a finite value.
    EXPECT_EQ(sampleTrack(lin, std::nanf("")).x, 0.0f);

    // q and -q: the shorter arc, no spin.
    const Quat q = quatFromAxisAngle({0, 1, 0}, 0.2f);
    // Both keys are the same rotation with opposite signs. Mixing the components directly would
    // pass through zero at the midpoint; the middle must equal q instead, in either sign, hence
    // the absolute values below.
    const AnimationTrack rot = track(0, TrackPath::Rotation, {0, 1}, {q4(q), {-q.x, -q.y, -q.z, -q.w}});
    const Vec4 mid = sampleTrack(rot, 0.5f);
    EXPECT_NEAR(std::fabs(mid.y), std::fabs(q.y), 1e-5f);
    EXPECT_NEAR(std::fabs(mid.w), std::fabs(q.w), 1e-5f);
}

TEST(AnimationPlayback, DamagedTracksNeverPoisonThePose) {
    auto model = biped();
    const float nan = std::nanf("");
    // Four kinds of track: NaN values, a NaN key time with zero quaternions, a sound one, and one
    // for node 42 of a nine-node model. The bad ones must not spoil the pose or stop the sound one
    // from playing.
    model->animations.push_back(clip("abîmé", 1,
                                     {track(0, TrackPath::Translation, {0, 1}, {{nan, 0, 0, 0}, {nan, 0, 0, 0}}),
                                      track(1, TrackPath::Rotation, {0, nan}, {{0, 0, 0, 0}, {0, 0, 0, 0}}),
                                      track(2, TrackPath::Scale, {0, 1}, {{2, 2, 2, 0}, {4, 4, 4, 0}}),
                                      track(42, TrackPath::Scale, {0}, {{2, 2, 2, 0}})}));
    Rig rig(model);
    // Three steps reach 0.75, where the sound scale track gives 2 + 2 × 0.75 = 3.5.
    for (int i = 0; i < 3; ++i) rig.update(0.25f);
    for (size_t i = 0; i < model->nodes.size(); ++i) {
        const TransformComponent& t = rig.node(i);
        for (float v : {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.w, t.scale.x})
            EXPECT_TRUE(std::isfinite(v)) << "node " << i;
    }
    expectNear(rig.node(0).position, {0, 1, 0});           // rest kept
    EXPECT_EQ(rig.node(1).rotation, (Quat{0, 0, 0, 1}));  // zero quaternion -> identity
    EXPECT_NEAR(rig.node(2).scale.x, 3.5f, 1e-5f);         // the sound track still plays
}

TEST(AnimationPlayback, DamagedContentIsReportedOnce) {
    // Has to exist before the updates, as the messages are counted from what it captures.
    LogCapture log;
    auto model = biped();
    model->path = "test/abîmé.glb";
    model->animations.push_back(clip("instant", 0, {track(0, TrackPath::Translation, {0}, {{1, 1, 1, 0}})}));
    model->animations.push_back(clip("nan", 1, {track(0, TrackPath::Translation, {0, 1}, {{0, 0, 0, 0}, {std::nanf(""), 0, 0, 0}})}));
    Rig rig(model);
    const Entity other = rig.world.create("Autre");
    // A second animator on the same model. With two animators and three frames, a count of one
    // rules out a message per frame as well as one per animator.
    rig.world.add<AnimatorComponent>(other).model = model;
    // Brings in the "nan" clip, which the base animation does not play, together with a mask that
    // matches no bone of the biped.
    playLayer(rig.a(), "haut", "nan", "Queue", 0.0f, true, false);
    for (int i = 0; i < 3; ++i) updateAnimators(rig.world, 0.1f);
    EXPECT_EQ(log.count("Animation « instant » de « test/abîmé.glb » : durée nulle"), 1u) << log.text();
    EXPECT_EQ(log.count("Animation « nan » de « test/abîmé.glb » : valeurs non finies"), 1u);
    EXPECT_EQ(log.count("le masque « Queue » du calque « haut » ne nomme aucun os"), 1u);
    // Reporting the zero duration does not disable the clip: its single key is still posed.
    expectNear(rig.node(0).position, {1, 1, 1});
}

TEST(AnimationPlayback, NodesFollowThePoseAndBoneMatricesMatchTheKeys) {
    auto model = biped();
    const Quat k0 = quatFromAxisAngle({1, 0, 0}, 0.0f);
    const Quat k1 = quatFromAxisAngle({1, 0, 0}, 1.0f);
    model->animations.push_back(clip("penche", 2,
                                     {track(1, TrackPath::Rotation, {0, 2}, {q4(k0), q4(k1)}),
                                      track(0, TrackPath::Translation, {0, 2}, {{0, 1, 0, 0}, {0, 1.2f, 0, 0}})}));
    Rig rig(model);
    rig.a().time = 0.0f;
    for (float t : {0.5f, 1.0f, 1.5f}) {
        // Starting a quarter second early makes the update sample exactly at t, whatever the
        // previous round left behind.
        rig.a().time = t - 0.25f;
        rig.update(0.25f);
        // The update writes local transforms; world matrices follow only after this call.
        rig.world.updateTransforms();
        // The head sits 0.4 above the spine, which turns by t/2 rad about x.
        const float angle = t * 0.5f;
        // At t = 1 the hips are at 1.1 and the spine at 1.4. The head, tilted by 0.5 rad, is then
        // at y = 1.4 + 0.4 × cos 0.5, about 1.751, and z of about 0.192.
        const Vec3 hips{0, 1 + 0.1f * t, 0};
        const Vec3 spine = hips + Vec3{0, 0.3f, 0};
        const Vec3 head = spine + Vec3{0, 0.4f * std::cos(angle), 0.4f * std::sin(angle)};
        expectNear(rig.world.worldMatrix(rig.a().nodes[2]).translation(), head);

        std::vector<Pose> pose;
        std::vector<Mat4> g;
        std::vector<Quat> r;
        // Fills the pose before sampling, because the clip has no track for the head, whose offset
        // of 0.4 has to come from the rest pose.
        restPose(rig.model(), pose);
        sampleClip(rig.model(), 0, t, pose);
        globals(rig.model(), pose, g, r);
        expectNear(g[2].translation(), head);
        EXPECT_NEAR(angleOf(r[2]), angle, 1e-4f);
    }
    // Invalid clip: nothing is written.
    rig.node(1).rotation = Quat{};
    rig.a().clip = 5;
    rig.update(0.25f);
    EXPECT_EQ(rig.node(1).rotation, Quat{});
}

TEST(AnimationPlayback, PlayAndCrossFade) {
    // The two clips hold x at 0 and at 1, so the x of the hips reads directly as the weight of the
    // new clip during a fade.
    auto model = biped();
    model->animations.push_back(slide("repos", 2, 0, 0));
    model->animations.push_back(slide("marche", 2, 1, 1));
    Rig rig(model);
    AnimatorComponent& a = rig.a();
    a.time = 1.2f;
    EXPECT_TRUE(play(a, "repos", 0.3f));  // already playing: nothing changes
    EXPECT_EQ(a.time, 1.2f);
    EXPECT_EQ(a.fadeFromClip, -1);
    EXPECT_FALSE(play(a, "absent", 0.3f));
    // The old clip and its time move into the fade fields, and the new clip starts from 0. A
    // quarter second into a half-second fade then gives x = 0.5.
    EXPECT_TRUE(play(a, "marche", 0.5f));
    EXPECT_EQ(a.fadeFromClip, 0);
    EXPECT_EQ(a.fadeFromTime, 1.2f);
    EXPECT_EQ(a.clip, 1);
    EXPECT_EQ(a.time, 0.0f);
    EXPECT_STREQ(currentClipName(a), "marche");
    rig.update(0.25f);
    EXPECT_NEAR(rig.node(0).position.x, 0.5f, 1e-5f);  // f = 0.5
    rig.update(0.25f);
    EXPECT_NEAR(rig.node(0).position.x, 1.0f, 1e-5f);  // the fade ended before sampling
    EXPECT_EQ(a.fadeFromClip, -1);

    EXPECT_TRUE(play(a, "repos", 0.3f));
    EXPECT_TRUE(play(a, "marche", 0.0f));  // a fade of 0 ends the running one
    EXPECT_EQ(a.fadeFromClip, -1);
    // Asking for the clip that is already current is ignored only while it plays; once paused, the
    // same call starts it from 0.
    a.playing = false;
    a.time = 1.0f;
    EXPECT_TRUE(play(a, "marche", 0.0f));  // same clip, paused: restarts
    EXPECT_EQ(a.time, 0.0f);
    a.clip = -1;
    EXPECT_STREQ(currentClipName(a), "—");
    EXPECT_EQ(normalizedTime(AnimatorComponent{}), 0.0f);
}

TEST(AnimationPlayback, StateMachineDrivesClips) {
    auto model = biped();
    model->animations.push_back(slide("idle", 1, 0, 0));
    model->animations.push_back(slide("walk", 3, 3, 3));
    model->animations.push_back(slide("geste", 1, 9, 9));
    Rig rig(model);
    AnimatorComponent& a = rig.a();
    // Makes a single state, "Déplacement", that blends the clips by the "vitesse" parameter.
    a.stateMachine = stateMachineFromClips({"idle", "walk"});
    setParam(a.stateMachine, "vitesse", 0.75f);  // halfway between idle (0) and walk (1.5)
    rig.update(0.1f);
    EXPECT_EQ(a.stateMachine.current, 0);
    EXPECT_EQ(a.clip, 0);
    EXPECT_EQ(a.blendClip, 1);
    EXPECT_NEAR(a.blendWeight, 0.5f, 1e-6f);
    // The cycle length is blended like the pose: 1 × 0.5 + 3 × 0.5 = 2 s. Both clips share one
    // phase, which keeps them in step despite their different lengths.
    EXPECT_NEAR(a.blendTime, 0.1f / 2.0f, 1e-6f);  // cycle of 2 s
    EXPECT_NEAR(rig.node(0).position.x, 1.5f, 1e-5f);
    EXPECT_EQ(currentStateName(a.stateMachine), "Déplacement");

    // A script plays another clip without a fade: an automatic 0.15 s fade back,
    // the state's clip going on from the script clip's time.
    setParam(a.stateMachine, "vitesse", 0.0f);
    rig.update(0.1f);
    EXPECT_EQ(a.blendClip, -1);
    play(a, "geste", 0.0f);
    rig.update(0.05f);
    EXPECT_EQ(a.clip, 0);
    EXPECT_EQ(a.fadeFromClip, 2);
    EXPECT_FLOAT_EQ(a.fadeDuration, 0.15f);
    EXPECT_NEAR(a.time, 0.05f, 1e-6f);

    // enterState while the blend clip dominates fades from it at duration × phase.
    a.stateMachine.states.push_back(AnimState{});
    a.clip = 0;
    a.blendClip = 1;
    // Above one half, so the fade must start from "walk" and not from a.clip. Its time is 3 s ×
    // 0.5 = 1.5.
    a.blendWeight = 0.7f;
    a.blendTime = 0.5f;
    enterState(a, 1, 0.2f);
    EXPECT_EQ(a.fadeFromClip, 1);
    EXPECT_FLOAT_EQ(a.fadeFromTime, 1.5f);
    EXPECT_FALSE(setState(a, "absent", 0.2f));
}

TEST(AnimationPlayback, MachineNamingMissingStatesAndClips) {
    auto model = biped();
    model->animations.push_back(slide("idle", 1, 0.5f, 0.5f));
    Rig rig(model);
    AnimatorComponent& a = rig.a();
    // The two transitions have the same condition and differ in their target. The earlier one
    // points to state 9, which does not exist, and must be passed over without blocking the valid
    // one after it.
    stateMachineFromJson(nlohmann::json::parse(R"({
        "params": [{"name": "go", "type": 1, "default": 1}],
        "states": [{"name": "a", "clip": "idle"}, {"name": "b", "clip": "absent"}],
        "transitions": [{"from": 0, "to": 9, "conditions": [{"param": "go", "op": 4}]},
                        {"from": 0, "to": 1, "conditions": [{"param": "go", "op": 4}]}]})"),
                         a.stateMachine);
    // A marker far from any pose, so that any write to the bone would show.
    rig.node(0).position = {7, 7, 7};
    rig.update(0.1f);  // enters "a", then takes the second transition to "b"
    EXPECT_EQ(currentStateName(a.stateMachine), "b");
    // The state is entered although its clip is missing, and the clip index becomes -1.
    EXPECT_EQ(a.clip, -1);
    expectNear(rig.node(0).position, {7, 7, 7});  // nothing posed, nothing broken
    EXPECT_STREQ(currentClipName(a), "—");
}

// One row of the event test; expected lists the names in the order they must fire.
struct EventCase {
    const char* what;
    float speed, start;
    int updates;
    std::vector<std::string> expected;
};

TEST(AnimationEvents, StretchesCrossed) {
    // A step covers 0.25 of a 1 s clip. From 0.9 it wraps to 0.15 and meets 0.95, then 0.1; in
    // reverse from 0.15 it meets 0.1, then 0.95. From 0.45 back to 0.2 there is no event.
    const EventCase cases[] = {
        {"en avant, franchit 0.5", 1, 0.3f, 1, {"milieu"}},
        {"en avant, repli de 0.9 à 0.15", 1, 0.9f, 1, {"fin", "début"}},
        {"à l'envers, de 0.6 à 0.35", -1, 0.6f, 1, {"milieu"}},
        {"à l'envers, repli de 0.15 à 0.9", -1, 0.15f, 1, {"début", "fin"}},
        {"à l'envers, sans rien franchir", -1, 0.45f, 1, {}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto model = biped();
        model->animations.push_back(slide("marche", 1, 0, 1));
        Rig rig(model);
        AnimatorComponent& a = rig.a();
        // Listed out of time order on purpose: firing must follow the order of crossing. An empty
        // clip name matches whichever clip plays, while "autre" names one that never does.
        a.events = {{"", 0.95f, "fin"}, {"marche", 0.1f, "début"}, {"", 0.5f, "milieu"}, {"autre", 0.5f, "jamais"}};
        a.speed = c.speed;
        a.time = c.start;
        rig.update(0.0f);   // dt 0 records the start without firing
        EXPECT_TRUE(rig.events.empty());
        // Sets the start of the stretch explicitly, so the next update scans exactly from c.start.
        a.lastEventTime = c.start;
        a.lastEventClip = 0;
        rig.update(0.25f);
        EXPECT_EQ(rig.events, c.expected);
    }
}

TEST(AnimationEvents, OncePerLoopAndDelivery) {
    auto model = biped();
    model->animations.push_back(slide("marche", 1, 0, 1));
    Rig rig(model);
    rig.a().events = {{"", 0.5f, "pas"}};
    // Two seconds of a 1 s clip. The steps land exactly on 0.5, the end of one stretch and the
    // start of the next, yet the event must fire once per loop: two in all.
    for (int i = 0; i < 8; ++i) rig.update(0.25f);  // first update only records
    EXPECT_EQ(rig.events.size(), 2u);
    rig.events.clear();
    rig.a().playing = false;
    // Moving the time by hand while paused must not count as crossing 0.5.
    rig.a().time = 0.9f;
    rig.update(0.25f);
    EXPECT_TRUE(rig.events.empty());

    // Delivery through the process-wide callback, animators in pool order.
    const Entity second = rig.world.create("Second");
    auto& b = rig.world.add<AnimatorComponent>(second);
    b.model = rig.a().model;
    // Stored in reverse order; going from 0.3 to 0.55 must deliver b0 at 0.4 before b1 at 0.5.
    b.events = {{"", 0.5f, "b1"}, {"", 0.4f, "b0"}};
    rig.a().playing = true;
    rig.a().time = 0.3f;
    rig.a().lastEventTime = 0.3f;
    rig.a().lastEventClip = 0;
    b.time = 0.3f;
    b.lastEventTime = 0.3f;
    b.lastEventClip = 0;
    std::vector<std::string> got;
    // The lambda refers to locals of this test, so it must be removed before they go out of scope.
    setAnimationEventCallback([&](Entity e, const std::string& name) {
        got.push_back(std::string(rig.world.name(e)) + ":" + name);
    });
    updateAnimators(rig.world, 0.25f);
    setAnimationEventCallback({});
    EXPECT_EQ(got, (std::vector<std::string>{"Héros:pas", "Second:b0", "Second:b1"}));
    updateAnimators(rig.world, 0.25f);  // no callback: dropped, still scanned
    // The scan position still advances: 0.55 + 0.25 = 0.8. Otherwise a callback set later would
    // receive old events.
    EXPECT_NEAR(b.lastEventTime, 0.8f, 1e-5f);
}

TEST(AnimationLayers, FadeMaskAndBlendModes) {
    auto model = biped();
    model->animations.push_back(slide("base", 1, 0, 0));
    const Quat turn = quatFromAxisAngle({1, 0, 0}, radians(30));
    std::vector<AnimationTrack> all;
    // Every bone gets a track, so only the mask can keep the legs and hips still.
    for (int n = 0; n < 9; ++n) all.push_back(track(n, TrackPath::Rotation, {0}, {q4(turn)}));
    model->animations.push_back(clip("salut", 1, all));
    // "souffle" turns from identity to 30 degrees while "fixe" holds 30 throughout; the two differ
    // when played additively.
    model->animations.push_back(clip("souffle", 1, {track(1, TrackPath::Rotation, {0, 1}, {{0, 0, 0, 1}, q4(turn)})}));
    model->animations.push_back(clip("fixe", 1, {track(1, TrackPath::Rotation, {0, 1}, {q4(turn), q4(turn)})}));
    Rig rig(model);
    AnimatorComponent& a = rig.a();

    playLayer(a, "haut", "salut", "Spine", 0.5f, true, false);
    AnimLayer* l = findLayer(a, "haut");
    ASSERT_NE(l, nullptr);
    // A 0.5 s fade in steps of 0.1 raises the weight by 0.2 each time, and it must then stay at 1.
    for (float expected : {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}) {
        rig.update(0.1f);
        EXPECT_NEAR(l->weight, expected, 1e-5f);
    }
    EXPECT_EQ(l->weight, 1.0f);
    // Spine and its children are driven, the legs are not.
    EXPECT_NEAR(angleOf(rig.node(1).rotation), radians(30), 1e-4f);
    // These are local rotations, so the 30 degrees come from the head's own track and are not
    // inherited from the spine.
    EXPECT_NEAR(angleOf(rig.node(2).rotation), radians(30), 1e-4f);
    EXPECT_NEAR(angleOf(rig.node(4).rotation), 0, 1e-4f);
    EXPECT_NEAR(angleOf(rig.node(0).rotation), 0, 1e-4f);

    l->time = 0.6f;
    playLayer(a, "haut", "salut", "Spine", 0.5f, true, false);
    EXPECT_EQ(l->time, 0.6f);  // same clip, showing: time kept
    // With a fade of 0 the weight falls to 0 in the call itself. The layer stays in the list, but
    // its clock stops.
    stopLayer(a, "haut", 0.0f);
    EXPECT_EQ(l->weight, 0.0f);
    rig.update(0.1f);
    EXPECT_EQ(l->time, 0.6f);  // asleep
    EXPECT_NEAR(angleOf(rig.node(1).rotation), 0, 1e-4f);
    EXPECT_EQ(stopLayer(a, "absent", 0.2f), nullptr);

    // A mask naming no bone drives nothing (and is reported once).
    playLayer(a, "haut", "salut", "Queue", 0.0f, true, false);
    rig.update(0.1f);
    EXPECT_NEAR(angleOf(rig.node(1).rotation), 0, 1e-4f);
    // Override at 0.5 mixes halfway.
    playLayer(a, "haut", "salut", "", 0.0f, true, false);
    // Both are set, since otherwise the next update would move the weight towards the old target.
    l->targetWeight = l->weight = 0.5f;
    rig.update(0.1f);
    EXPECT_NEAR(angleOf(rig.node(4).rotation), radians(15), 1e-4f);
    stopLayer(a, "haut", 0.0f);

    // Additive: the motion from the clip's first frame, by the weight, about the local axis.
    a.clip = 0;
    rig.node(1).rotation = Quat{};
    playLayer(a, "souffle", "souffle", "", 0.0f, true, true);
    // Fetched after playLayer, which is what creates the layer.
    AnimLayer* add = findLayer(a, "souffle");
    add->weight = add->targetWeight = 0.5f;
    // One step of 0.1 reaches the last key at 1.0; with looping on it would wrap to the first key
    // and show no motion. Half of 30 degrees is 15.
    add->time = 0.9f;
    add->loop = false;  // the step ends on the clip's last key
    rig.update(0.1f);
    EXPECT_NEAR(angleOf(rig.node(1).rotation), radians(15), 1e-3f);
    // A constant clip never departs from its first frame, so it adds nothing, although as an
    // override it would turn the spine by 30 degrees.
    playLayer(a, "souffle", "fixe", "", 0.0f, false, true);
    rig.update(0.1f);
    EXPECT_NEAR(angleOf(rig.node(1).rotation), 0, 1e-4f);
}

TEST(AnimationRootMotion, WrapAndApply) {
    auto model = biped();
    // The hips travel 2 along z and rise by 0.1 in each 1 s cycle.
    model->animations.push_back(clip("marche", 1, {track(0, TrackPath::Translation, {0, 1}, {{0, 1, 0, 0}, {0, 1.1f, 2, 0}})}));
    Rig rig(model);
    AnimatorComponent& a = rig.a();
    a.rootMotion = static_cast<uint8_t>(RootMotionMode::Accumulate);
    a.time = 0.85f;
    rig.update(0.1f);  // 0.95: first update only records
    EXPECT_EQ(a.rootMotionDelta, Vec3{});
    EXPECT_EQ(a.rootBoneIndex, 0);
    rig.update(0.1f);  // wraps to 0.05: 0.05 to the end, 0.05 from the start
    // The two stretches around the wrap add up to 0.1 s, and 0.1 × 2 = 0.2. Subtracting the raw
    // positions would give -1.8.
    EXPECT_NEAR(a.rootMotionDelta.z, 0.2f, 1e-4f);
    EXPECT_EQ(a.rootMotionDelta.y, 0.0f);
    EXPECT_NEAR(rig.node(0).position.z, 0.0f, 1e-6f);   // pinned
    EXPECT_NEAR(rig.node(0).position.y, 1.005f, 1e-4f);  // vertical motion stays in the pose

    // Backwards: 0.05 wraps through 0 to 0.95, then runs on to 0.85; the
    // motion goes back each time instead of jumping a whole cycle.
    a.rootMotionDelta = {};
    a.speed = -1;
    rig.update(0.1f);
    EXPECT_NEAR(a.rootMotionDelta.z, -0.2f, 1e-4f);
    rig.update(0.1f);
    EXPECT_NEAR(a.rootMotionDelta.z, -0.4f, 1e-4f);

    // Apply: scale 2 and a quarter turn about y move along the rotated axis, never up.
    a.speed = 1;
    a.rootMotion = static_cast<uint8_t>(RootMotionMode::Apply);
    TransformComponent& t = rig.world.get<TransformComponent>(rig.root);
    t.scale = {2, 2, 2};
    t.rotation = quatFromAxisAngle({0, 1, 0}, radians(90));
    // Time, last time and last root position must agree: at 0.2 the clip has y = 1.02 and z = 0.4.
    // The update then measures only the motion from 0.2 to 0.3, and the rise of 0.01 is not
    // applied.
    a.time = 0.2f;
    a.lastRootTime = 0.2f;
    a.lastRootPosition = {0, 1.02f, 0.4f};
    rig.update(0.1f);
    // A bone step of 0.2 along z becomes 0.4 along +x.
    expectNear(t.position, {0.4f, 0, 0});
}

TEST(AnimationImport, RetargetsByBoneName) {
    auto target = biped();
    // Half the source's hip height of 1, which gives the ratio of 0.5 applied to imported hip
    // translations.
    target->nodes[0].translation.y = 0.5f;
    target->animations.push_back(slide("course", 1, 0, 0));
    Model source;
    // The "rig:" prefix must not prevent a match, and "Queue" has no counterpart in the biped, so
    // its track is dropped.
    const char* names[] = {"rig:Hips", "rig:Spine", "rig:Queue"};
    for (int i = 0; i < 3; ++i) {
        ModelNode n;
        n.name = names[i];
        n.parent = i - 1;
        n.translation = {0, i == 0 ? 1.0f : 0.3f, 0};
        source.nodes.push_back(n);
    }
    const Quat q = quatFromAxisAngle({0, 0, 1}, 0.3f);
    // Of the four tracks two survive. The spine's translation is left out, so the target keeps its
    // own proportions; the last hip key {2, 1, 4} becomes {1, 0.5, 2}.
    source.animations.push_back(clip("walk", 2,
                                     {track(0, TrackPath::Translation, {0, 2}, {{0, 1, 0, 0}, {2, 1, 4, 0}}),
                                      track(1, TrackPath::Rotation, {0}, {q4(q)}),
                                      track(1, TrackPath::Translation, {0}, {{5, 5, 5, 0}}),
                                      track(2, TrackPath::Rotation, {0}, {q4(q)})}));
    // Has nothing but a scale track, which is not imported, so the clip is left out and the count
    // stays at 2.
    source.animations.push_back(clip("gonfle", 1, {track(1, TrackPath::Scale, {0}, {{2, 2, 2, 0}})}));
    // Has the same name as a clip of the target: it takes over index 0, so indices already in use
    // stay valid.
    source.animations.push_back(slide("course", 3, 0, 1));

    Rig rig(target);
    AnimatorComponent& a = rig.a();
    // Stands for an index found earlier; the -2 expected after the import shows that it was
    // discarded.
    a.rootBoneIndex = 0;
    const Model* shared = target.get();
    EXPECT_EQ(importAnimations(a, source), 2);
    EXPECT_NE(a.model.get(), shared);           // private copy
    EXPECT_EQ(target->animations.size(), 1u);    // the shared model is untouched
    EXPECT_EQ(a.rootBoneIndex, -2);
    ASSERT_EQ(a.model->animations.size(), 2u);
    const AnimationClip& course = a.model->animations[0];  // replaced in place
    EXPECT_EQ(course.duration, 3.0f);
    const AnimationClip& walk = a.model->animations[1];
    ASSERT_EQ(walk.tracks.size(), 2u);  // hips translation and spine rotation
    EXPECT_EQ(walk.tracks[0].node, 0);
    EXPECT_EQ(walk.tracks[0].values[1], (Vec4{1, 0.5f, 2, 0}));  // height ratio 0.5
    EXPECT_EQ(walk.tracks[1].node, 1);
    EXPECT_EQ(walk.tracks[1].path, TrackPath::Rotation);

    // Without a model there is nothing to import into, and the result is 0.
    AnimatorComponent empty;
    EXPECT_EQ(importAnimations(empty, source), 0);
}

TEST(AnimationBones, LookupByName) {
    Model m;
    // Order matters: no name equals "Right_Hand" exactly, so the normalized search returns the
    // earliest match, index 0, while "RightHand" finds its exact spelling at index 2 despite the
    // earlier candidates.
    for (const char* n : {"mixamorig:Right_Hand", "right hand", "RightHand"}) {
        ModelNode node;
        node.name = n;
        m.nodes.push_back(node);
    }
    EXPECT_EQ(normalizeBoneName("rig:Left_Foot"), "leftfoot");
    EXPECT_EQ(normalizeBoneName("foot.L"), "footl");
    EXPECT_EQ(findBone(m, "RightHand"), 2);  // exact match wins
    EXPECT_EQ(findBone(m, "Right_Hand"), 0);
    EXPECT_EQ(findBone(m, ""), -1);
    EXPECT_EQ(findBone(m, "Tête"), -1);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

using namespace zv::test;

// The job-system update gives the same poses and the same event order.
TEST(AnimationJobs, SameResultAsOneThread) {
    auto model = biped();
    model->animations.push_back(slide("a", 1, 0, 1));
    model->animations.push_back(slide("b", 0.7f, 2, -1));
    // Fills both worlds identically with varied clips, directions, start times and root motion
    // modes. The events carry the animator's number, so a change of order between animators would
    // show.
    const auto fill = [&](World& world) {
        for (int i = 0; i < 40; ++i) {
            const std::string id = std::to_string(i);
            const Entity root = world.create(id);
            auto& a = world.add<AnimatorComponent>(root);
            a.model = model;
            for (size_t n = 0; n < model->nodes.size(); ++n) a.nodes.push_back(world.create());
            a.clip = i % 2;
            a.speed = i % 3 == 0 ? -1.0f : 1.0f;
            a.time = 0.013f * static_cast<float>(i);
            a.events = {{"", 0.5f, id}, {"", 0.1f, id + "'"}};
            a.rootMotion = static_cast<uint8_t>(i % 4 == 0 ? RootMotionMode::Apply : RootMotionMode::Off);
            if (i % 5 == 0) world.setParent(root, a.nodes[0]);  // a child that moves itself
        }
    };
    World serialWorld, jobWorld;
    fill(serialWorld);
    fill(jobWorld);
    std::vector<std::string> serialEvents, jobEvents;
    JobSystem jobs(3);
    // 30 frames of 0.05 s make 1.5 s, longer than either clip, so each animator wraps at least
    // once.
    for (int frame = 0; frame < 30; ++frame) {
        // There is one callback for the process, so it is swapped before each update to keep the
        // two event lists apart.
        setAnimationEventCallback([&](Entity, const std::string& name) { serialEvents.push_back(name); });
        updateAnimators(serialWorld, 0.05f);
        setAnimationEventCallback([&](Entity, const std::string& name) { jobEvents.push_back(name); });
        updateAnimators(jobWorld, 0.05f, jobs);
    }
    setAnimationEventCallback({});
    // Two empty lists would also compare equal and prove nothing.
    EXPECT_FALSE(serialEvents.empty());
    EXPECT_EQ(serialEvents, jobEvents);
    const auto serialList = serialWorld.transformedEntities();
    const auto jobList = jobWorld.transformedEntities();
    // Fatal on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(serialList.size(), jobList.size());
    for (size_t i = 0; i < serialList.size(); ++i) {
        const auto& s = serialWorld.get<TransformComponent>(serialList[i]);
        const auto& j = jobWorld.get<TransformComponent>(jobList[i]);
        // Exact equality without a tolerance: splitting the work must not change a single result.
        EXPECT_EQ(s.position, j.position);
        EXPECT_EQ(s.rotation, j.rotation);
    }
}

}  // namespace
}  // namespace zv
