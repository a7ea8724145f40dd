// The animator functions of the zv table, from Lua.
#include "animation/AnimTestRig.h"
#include "script/ScriptFunctionTestSupport.h"

namespace zv::test {
namespace {

// Two bones and two clips ("saut", and "marche" that the biped also has),
// rotations only, in one embedded buffer.
constexpr const char* kClipsModel = R"({
  "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "Hips", "translation": [0, 1, 0], "children": [1]}, {"name": "Spine", "translation": [0, 0.3, 0]}],
  "buffers": [{"byteLength": 40, "uri": "data:application/octet-stream;base64,AAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/AAAAAPQENT8AAAAA9AQ1Pw=="}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 32}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [1]},
                {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC4"}],
  "animations": [
    {"name": "saut", "samplers": [{"input": 0, "output": 1}], "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}]},
    {"name": "marche", "samplers": [{"input": 0, "output": 1}], "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}]}
  ]
})";

class AnimationFunctionTest : public ScriptFunctionTest {
protected:
    // Carries the animator used by nearly every call, under the Lua name `e`.
    Entity hero;
    // Has no animator, for the error a function gives on such an entity; `p` in Lua.
    Entity plain;

    void SetUp() override {
        ScriptFunctionTest::SetUp();
        write("modeles/clips.gltf", kClipsModel);
        start();
        // The clips are added to the model before the animator receives it, in the order
        // `zv.anim_clips` later lists them: "marche", then "course".
        auto model = biped();
        model->animations.push_back(slide("marche", 2.0f, 0, 1));
        model->animations.push_back(slide("course", 1.0f, 0, 2));
        hero = world.create("Héros");
        AnimatorComponent& a = world.add<AnimatorComponent>(hero);
        a.model = model;
        AnimStateMachine& sm = a.stateMachine;
        // "vitesse" must stay first, because the parameter test resets it by index. "au_sol"
        // starts at 1, so the case that sets it to false sees a real change.
        sm.params = {{"vitesse", AnimParamType::Number, 0, 0}, {"au_sol", AnimParamType::Bool, 1, 1},
                     {"saut", AnimParamType::Trigger, 0, 0}};
        // The machine has this one state and none is entered here, which lets the first
        // `zv.anim_state` call return an empty name.
        AnimState walk;
        walk.name = "marche";
        walk.clip = "marche";
        sm.states.push_back(walk);
        plain = world.create("Caillou");
        setEntity("e", hero);
        setEntity("p", plain);
    }
    AnimatorComponent& a() { return world.get<AnimatorComponent>(hero); }
};

TEST_F(AnimationFunctionTest, ParametersStatesAndTheirErrors) {
    // The cases run in order on the same animator, so "no state yet" must come before the one that
    // enters "marche". In Lua 0/0 is NaN, while 1e300 is a finite double that overflows a float;
    // both are refused as not finite.
    const LuaCase cases[] = {
        {"a number", "zv.anim_set(e, 'vitesse', 2.5) return zv.anim_get(e, 'vitesse')", "2.5"},
        {"true is 1", "zv.anim_set(e, 'au_sol', true) return zv.anim_get(e, 'au_sol')", "1.0"},
        {"false is 0", "zv.anim_set(e, 'au_sol', false) return zv.anim_get(e, 'au_sol')", "0.0"},
        {"no value is 0", "zv.anim_set(e, 'vitesse', 3) zv.anim_set(e, 'vitesse') return zv.anim_get(e, 'vitesse')",
         "0.0"},
        {"a numeric string counts", "zv.anim_set(e, 'vitesse', '4') return zv.anim_get(e, 'vitesse')", "4.0"},
        {"an unknown name reads 0", "return zv.anim_get(e, 'nage')", "0.0"},
        {"trigger", "zv.anim_trigger(e, 'saut') return zv.anim_get(e, 'saut')", "1.0"},
        {"unknown parameter", "zv.anim_set(e, 'nage', 1)", "!paramètre d'animation « nage » inconnu"},
        {"unknown trigger", "zv.anim_trigger(e, 'vol')", "!déclencheur d'animation « vol » inconnu"},
        {"a table value", "zv.anim_set(e, 'vitesse', {})", "~bad argument #3"},
        {"not finite", "zv.anim_set(e, 'vitesse', 0/0)", "~valeur non finie"},
        {"huge for a float", "zv.anim_set(e, 'vitesse', 1e300)", "~valeur non finie"},
        {"no state yet: empty name, the clip's progress", "return zv.anim_state(e)", ",0.0"},
        {"no such state", "return zv.anim_go(e, 'vol')", "false"},
        {"a state", "local ok = zv.anim_go(e, 'marche', 0) local s, t = zv.anim_state(e) return ok, s, t",
         "true,marche,0.0"},
        {"as a method", "return setmetatable({entity = e}, zv_entity_methods):anim_get('vitesse')", "0.0"},
        {"a dead entity", "zv.anim_get(123456, 'vitesse')", "~inexistante"},
    };
    for (const LuaCase& c : cases) {
        // Resets "vitesse" alone, so the method case reads 0.0 although an earlier one left 4.
        // Other parameters and the current state carry over.
        a().stateMachine.params[0].value = 0;
        expectLua(c, lua(c.block));
    }
    // Compared whole, as the message contains the entity's id, known only at run time. An error
    // comes back from `lua` as "!" followed by its message.
    const std::string noAnimator = lua("zv.anim_clips(p)");
    EXPECT_EQ(noAnimator, "!l'entité " + std::to_string(plain.id) + " n'a pas d'animation");
}

TEST_F(AnimationFunctionTest, LayersEventsIkLookFeetAndRootMotion) {
    // After the entity come the layer's name, clip, mask bone, fade time, loop and additive flags.
    // Loop is false and additive true, so swapping the two would show.
    ASSERT_EQ(lua("zv.anim_layer(e, 'haut', 'course', 'Spine', 0.5, false, true)"), "");
    // Used up before the next layer is added; from there on the layer is looked up again for each
    // check, so no pointer is held while the list grows.
    const AnimLayer* layer = findLayer(a(), "haut");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->clip, "course");
    EXPECT_EQ(layer->mask, "Spine");
    EXPECT_FLOAT_EQ(layer->fadeTime, 0.5f);
    EXPECT_FALSE(layer->loop);
    EXPECT_TRUE(layer->additive);
    // nil keeps the default loop; arguments are read from the last one.
    EXPECT_EQ(lua("zv.anim_layer(e, 'bas', 'marche', nil, nil, nil)"), "");
    EXPECT_TRUE(findLayer(a(), "bas")->loop);
    // Two arguments are wrong, the table at #2 and 'lent' at #5, counting the entity as #1. The
    // error names #5 because the last is read first.
    EXPECT_NE(lua("zv.anim_layer(e, {}, 'marche', nil, 'lent')").find("#5"), std::string::npos);

    // A weight for a layer that does not exist is ignored without an error, and so is a stop
    // further down.
    EXPECT_EQ(lua("zv.anim_layer_weight(e, 'haut', 0.25) zv.anim_layer_weight(e, 'nul', 1)"), "");
    EXPECT_FLOAT_EQ(findLayer(a(), "haut")->weight, 0.25f) << "fade 0 jumps to the target";
    EXPECT_EQ(lua("zv.anim_layer_weight(e, 'haut', 1, 2)"), "");
    // With a fade of 2 only the target changes at once. No animation update runs in this test, so
    // the current weight is still 0.25.
    EXPECT_FLOAT_EQ(findLayer(a(), "haut")->weight, 0.25f);
    EXPECT_FLOAT_EQ(findLayer(a(), "haut")->targetWeight, 1.0f);
    EXPECT_EQ(lua("zv.anim_layer_stop(e, 'haut') zv.anim_layer_stop(e, 'nul')"), "");
    EXPECT_FLOAT_EQ(findLayer(a(), "haut")->targetWeight, 0.0f);
    // Stopping without a time puts 0.2 in place of the 2 given just before.
    EXPECT_FLOAT_EQ(findLayer(a(), "haut")->fadeTime, 0.2f);

    // The second event has nil for its time and gets 0.
    EXPECT_EQ(lua("zv.anim_event(e, 'marche', 0.5, 'pas') zv.anim_event(e, 'course', nil, 'départ')"), "");
    ASSERT_EQ(a().events.size(), 2u);
    EXPECT_EQ(a().events[0].name, "pas");
    EXPECT_FLOAT_EQ(a().events[0].time, 0.5f);
    EXPECT_FLOAT_EQ(a().events[1].time, 0.0f);

    // The numbers are the target (1, 2, 3), the weight 0.5 and the hint (0, 0, 1).
    EXPECT_EQ(lua("zv.anim_ik(e, 'LeftFoot', 1, 2, 3, 0.5, 0, 0, 1)"), "");
    ASSERT_EQ(a().ikTargets.size(), 1u);
    EXPECT_FLOAT_EQ(a().ikTargets[0].target.y, 2.0f);
    EXPECT_FLOAT_EQ(a().ikTargets[0].weight, 0.5f);
    EXPECT_FLOAT_EQ(a().ikTargets[0].hint.z, 1.0f);
    // A second call for the same bone rewrites its entry instead of adding one. Leaving out the
    // weight makes it 1, not the earlier 0.5.
    EXPECT_EQ(lua("zv.anim_ik(e, 'LeftFoot', 4)"), "");
    EXPECT_FLOAT_EQ(a().ikTargets[0].weight, 1.0f);
    EXPECT_FLOAT_EQ(a().ikTargets[0].hint.z, 0.0f) << "no hint given: none";
    // No position at all means off: the weight drops to 0 and the entry remains.
    EXPECT_EQ(lua("zv.anim_ik(e, 'LeftFoot')"), "");
    ASSERT_EQ(a().ikTargets.size(), 1u) << "turned off, kept";
    EXPECT_FLOAT_EQ(a().ikTargets[0].weight, 0.0f);

    EXPECT_EQ(lua("zv.anim_look(e, 'Head', 0, 1.7, -3)"), "");
    EXPECT_EQ(a().lookAtBone, "Head");
    EXPECT_FLOAT_EQ(a().lookAtWeight, 1.0f);
    // The default limit is 70 degrees in radians: 70 x pi / 180 = 1.2217305.
    EXPECT_NEAR(a().lookAtMaxAngle, 1.2217305f, 1e-6f);
    EXPECT_EQ(lua("zv.anim_look(e, 'Spine')"), "");
    EXPECT_FLOAT_EQ(a().lookAtWeight, 0.0f);
    EXPECT_EQ(a().lookAtBone, "Head") << "the bone is not read when turning off";

    EXPECT_EQ(lua("zv.anim_feet(e, 1, 'PiedG', {})"), "");
    EXPECT_TRUE(a().feet);
    EXPECT_EQ(a().leftFoot, "PiedG");
    EXPECT_EQ(a().rightFoot, "") << "a table is not a name";

    // The match is case-sensitive: 'accumulate' gives 2, but 'Accumulate' falls back to 1 like nil
    // and any unknown word. Only 'off' gives 0.
    const struct {
        const char* mode;
        uint8_t expected;
    } modes[] = {{"'off'", 0}, {"'accumulate'", 2}, {"'Accumulate'", 1}, {"nil", 1}, {"'glisser'", 1}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // 9 is none of the expected values, so a call that left the field alone would fail instead
        // of passing on the previous result.
        a().rootMotion = 9;
        EXPECT_EQ(lua(std::string("zv.root_motion(e, ") + m.mode + ", 'Hips')"), "");
        EXPECT_EQ(a().rootMotion, m.expected);
    }
    EXPECT_EQ(a().rootBone, "Hips");
    a().rootMotionDelta = {1, 0, -2};
    // Taking the delta also clears it, so the second call gets zeros and the same movement is not
    // applied twice.
    EXPECT_EQ(lua("return zv.root_motion_take(e)"), "1.0,0.0,-2.0");
    EXPECT_EQ(lua("return zv.root_motion_take(e)"), "0.0,0.0,0.0");
}

TEST_F(AnimationFunctionTest, ImportedClipsReplaceByNameAndThePathIsListedOnce) {
    EXPECT_EQ(lua("return table.concat(zv.anim_clips(e), ' ')"), "marche course");
    // The result counts the clips in the file, not the new names: "marche" replaces the existing
    // clip in its place and "saut" is appended, so two imported clips lengthen the list by one. A
    // repeated import returns 2 again and adds nothing.
    EXPECT_EQ(lua("return zv.anim_import(e, 'modeles/clips.gltf')"), "2");
    EXPECT_EQ(lua("return table.concat(zv.anim_clips(e), ' ')"), "marche course saut");
    EXPECT_EQ(lua("return zv.anim_import(e, 'modeles/clips.gltf')"), "2");
    EXPECT_EQ(lua("return #zv.anim_clips(e)"), "3");
    ASSERT_EQ(a().imports.size(), 1u);
    EXPECT_EQ(a().imports[0], "modeles/clips.gltf");
    LogCapture log;
    // A missing file and a path that climbs out of the asset folder both return 0 without a Lua
    // error, and neither is added to the imports, which still number one.
    EXPECT_EQ(lua("return zv.anim_import(e, 'modeles/absent.glb'), zv.anim_import(e, '../../etc/passwd')"), "0,0");
    EXPECT_TRUE(log.contains("sort du dossier des ressources")) << log.text();
    EXPECT_EQ(a().imports.size(), 1u);
    // An animator without a model lists no clips and imports none, even from a file that loaded
    // before.
    world.get<AnimatorComponent>(hero).model.reset();
    EXPECT_EQ(lua("return #zv.anim_clips(e), zv.anim_import(e, 'modeles/clips.gltf')"), "0,0");
}

}  // namespace
}  // namespace zv::test
