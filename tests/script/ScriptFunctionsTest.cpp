// The entity and game functions of the zv table, run from Lua over a small
// scene: results, argument errors, stale ids and non-finite numbers.
#include <cmath>
#include <string>
#include <vector>

#include "core/StartupSettings.h"
#include "platform/InputBindings.h"
#include "platform/InputState.h"
#include "render/Material.h"
#include "script/ScriptArgs.h"
#include "script/ScriptTestSupport.h"

namespace zv::test {
namespace {

// Lua helpers every case may use.
const char* const kHelpers = R"(
function near(a, b, what) assert(math.abs(a - b) < 1e-3, (what or '') .. ': ' .. tostring(a) .. ' ~= ' .. tostring(b)) end
function near3(v, a, b, c, what) near(v[1], a, what) near(v[2], b, what) near(v[3], c, what) end
)";

// Fixture that backs the script context with plain members: a test sets input, clock or settings,
// runs Lua, then reads the recorded effects. lua() returns the error text of the chunk, empty on
// success, so a failed assert inside Lua reaches the C++ expectation as a message.
class ScriptFunctions : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Assigned before start() at the end of SetUp, so that the callbacks are there when the
        // script system is set up. They capture this and read the members at each call, which lets
        // a test change a value later.
        configure = [this](ScriptContext& c) {
            c.material = [this](MaterialHandle h) -> Material* {
                // A handle resolves only with generation 1 and an index in range. The pointer
                // lasts until the next createMaterial, since push_back may move the vector's
                // elements.
                return h.generation == 1 && h.index < materials.size() ? &materials[h.index] : nullptr;
            };
            c.createMaterial = [this](const Material& m) {
                materials.push_back(m);
                // The new material is the last element: with the base material at index 0, the
                // first one created gets index 1.
                return MaterialHandle{uint32_t(materials.size() - 1), 1};
            };
            c.defaultMaterial = MaterialHandle{0, 1};
            c.input = [this] { return &input; };
            c.bindings = [this] { return &bindings; };
            // Returns a number, a boolean or null by key, so that the conversion of each to Lua
            // can be checked; null for an unknown key reaches the script as nil.
            c.setting = [this](const std::string& key) -> nlohmann::json {
                if (key == "sensibilite") return sensitivity;
                if (key == "inverser_y") return invertY;
                if (key == "volume") return 0.5;
                return nullptr;
            };
            c.clock = [this] { return clock; };
            c.setPaused = [this](bool on) { paused = on; };
            c.paused = [this] { return paused; };
            c.quit = [this] { ++quits; };
            c.loadScene = [this](const std::string& path, bool fade) {
                // The suffix records the fade flag next to the path, so one string comparison
                // covers both arguments.
                loads.push_back(path + (fade ? "|fondu" : "|net"));
                return true;
            };
            c.setCursorLocked = [this](bool on) { locked = on; };
            c.cursorLocked = [this] { return locked; };
            c.screenSize = [](int& w, int& h) { w = 1280, h = 720; };
        };
        // Takes index 0, the one defaultMaterial names, so it has to be the first material pushed.
        // Its alpha of 0.25 differs from 1 to show whether a colour change keeps it.
        Material base;
        base.name = "Pierre";
        base.baseColor = {0.5f, 0.5f, 0.5f, 0.25f};
        materials.push_back(base);
        start();
        // Defines near and near3 as globals of the Lua state, where the later chunks of the test
        // find them.
        ASSERT_EQ(lua(kHelpers), "");
    }
    std::string lua(const std::string& code) { return scripts->runCode(code); }
    // Makes the entity a global of the state.
    void name(const char* global, Entity e) { ASSERT_EQ(lua(std::string(global) + " = " + std::to_string(e.id)), ""); }

    // The state behind the callbacks. Tests write input, bindings, sensitivity, invertY and clock;
    // the scripts' calls change materials, paused, locked, quits and loads.
    std::vector<Material> materials;
    InputState input;
    InputBindings bindings;
    double sensitivity = 1, clock = 0;
    bool invertY = false, paused = false, locked = false;
    int quits = 0;
    std::vector<std::string> loads;
};

// One chunk and its expected outcome. family labels a failure, and error needs to be only a part
// of the message, so position prefixes and tracebacks do not matter.
struct LuaCase {
    const char* family;
    const char* code;
    const char* error;  // empty: the chunk must succeed
};

// Runs its cases in order in one Lua state and on one entity, so a case may build on those before
// it: look_at expects the rotation 30, 45, 10 left by the transform case. The error cases come
// last, and the component checks after the loop then show what the successful calls wrote and that
// the failing ones did not disturb it.
TEST_F(ScriptFunctions, EveryFamilyGivesItsResultsAndItsErrors) {
    const Entity e = world.create("Caisse", {1, 2, 3});
    const Entity child = world.create("Enfant");
    world.setParent(child, e);
    // Gives E the components that the functions act on. It gets no RigidBodyComponent, so the
    // first add_body call has one to create, and no animator, so play_animation returns false.
    world.add<MeshRendererComponent>(e).material = MaterialHandle{0, 1};
    world.add<PointLightComponent>(e);
    world.add<ParticleEmitterComponent>(e);
    world.add<AudioSourceComponent>(e);
    world.add<CharacterControllerComponent>(e).velocity = {4, 5, 6};
    // Destroyed at once to get an id that was valid and no longer is, which the functions must
    // report as nonexistent.
    const Entity stale = world.create("Disparue");
    world.destroy(stale);
    // Computes the world transforms once. No other update follows in this test, so zv.position
    // keeps giving 1, 2, 3 after set_position.
    world.updateTransforms();
    name("E", e);
    name("C", child);
    name("S", stale);

    // zv.forward and zv.right also read the last world update, hence the unrotated axes after
    // set_rotation. With two values set_scale reuses the first for z: (2, 3) gives 2, 3, 2. In the
    // stale loop the extra argument true would be a type error for many functions, so getting the
    // entity message shows that the entity is checked first.
    const LuaCase cases[] = {
        // Transform: a write is read back locally at once, in the world after the next update.
        {"transform", R"(
            zv.set_position(E, 7, 8, 9)
            near3({zv.position(E)}, 1, 2, 3, 'world position as of the last update')
            near3({zv.local_position(E)}, 7, 8, 9, 'local position')
            zv.translate(E, 1) near3({zv.local_position(E)}, 8, 8, 9, 'translate')
            zv.set_rotation(E, 0, 90, 0) near3({zv.rotation(E)}, 0, 90, 0, 'rotation')
            zv.set_rotation(E, 30, 45, 10) near3({zv.rotation(E)}, 30, 45, 10, 'euler order')
            zv.rotate(E, 0, 0, 0, 45) near3({zv.rotation(E)}, 30, 45, 10, 'a zero axis does nothing')
            zv.rotate(E) near3({zv.rotation(E)}, 30, 45, 10, 'no angle')
            zv.set_scale(E, 2) near3({zv.scale(E)}, 2, 2, 2, 'uniform') zv.set_scale(E, 2, 3) near3({zv.scale(E)}, 2, 3, 2, 'two')
            near3({zv.forward(E)}, 0, 0, -1, 'forward') near3({zv.right(E)}, 1, 0, 0, 'right'))",
         ""},
        {"look_at", "zv.set_position(E, 1, 2, 3) zv.look_at(E, 1, 2, 3) near3({zv.rotation(E)}, 30, 45, 10, 'too close')", ""},
        {"identity", R"(
            assert(zv.name(E) == 'Caisse') assert(zv.find('Caisse') == E) assert(zv.find('Personne') == nil)
            assert(zv.parent(C) == E) zv.set_parent(E, C) assert(zv.parent(E) == nil, 'a loop is refused')
            zv.set_parent(C) assert(zv.parent(C) == nil, 'nil detaches')
            assert(zv.alive(S) == false) zv.destroy(S) assert(zv.alive(123456789) == false))",
         ""},
        {"create", R"(
            local n = zv.create('Nouveau', 1, 2, 3) assert(zv.name(n) == 'Nouveau') near3({zv.local_position(n)}, 1, 2, 3)
            assert(zv.name(zv.create()) == 'Entité')
            local c = zv.spawn('cube', 0, 1, 0, 2) assert(zv.name(c) == 'cube') near3({zv.scale(c)}, 2, 2, 2)
            assert(zv.spawn('.zvprefab') == nil, 'nine bytes: a model path')
            assert(zv.spawn('modeles/absent.glb') == nil)
            zv.destroy(n) assert(not zv.alive(n)))",
         ""},
        {"components", R"(
            zv.set_visible(E, nil) zv.set_light(E, 2) zv.burst(E, 5) zv.burst(E) zv.play_sound(E)
            zv.move(E, 1, 0, 2) zv.jump(E) assert(zv.grounded(E) == false)
            near3({zv.velocity(E)}, 4, 5, 6, 'character velocity')
            assert(zv.play_animation(E, 'marche') == false, 'no animator')
            zv.add_body(E, 'kinematic', 5) zv.add_body(E, 'static', 1))",
         ""},
        {"colour", "zv.set_color(E, 1, 0, 0) zv.set_color(E, 0, 1, 0, 1, 4)", ""},
        {"input", R"(
            assert(zv.key('space') == true) assert(zv.key_pressed('space') == true) assert(zv.key('pas une touche') == false)
            assert(zv.mouse(7) == true, 'button 2') assert(zv.mouse(-1) == false, 'button 0') assert(zv.mouse_pressed(2))
            local dx, dy = zv.mouse_delta() near(dx, 6) near(dy, -8)
            local lx, ly, rx, ry, lt, rt = zv.gamepad() near(lx, 0.5) near(lt, 0, 'trigger at rest') near(rt, 1)
            assert(zv.action('sauter')) assert(zv.action_pressed('sauter')) assert(not zv.action('tirer'))
            near(zv.axis('gauche', 'droite'), 0.5))",
         ""},
        {"flow", R"(
            near(zv.time(), 12.5) zv.pause() assert(zv.paused()) zv.pause(false) assert(not zv.paused())
            zv.lock_cursor(nil) assert(zv.cursor_locked()) zv.lock_cursor(false) assert(not zv.cursor_locked())
            local w, h = zv.screen() assert(w == 1280 and h == 720 and math.type(w) == 'integer')
            zv.load_scene('niveaux/deux.zvscene') zv.load_scene('niveaux/trois.zvscene', false)
            assert(type(zv.setting('volume')) == 'number') assert(zv.setting('inconnu') == nil)
            assert(zv.setting('inverser_y') == true)
            zv.quit())",
         ""},
        {"ray", R"(
            assert(select('#', zv.raycast(0, 1, 0, 0, 0, 0)) == 0, 'zero direction')
            assert(select('#', zv.raycast(0, 10, 0, 0, -1, 0, 100, S)) == 0, 'a stale ignore id is no error'))",
         ""},
        {"cinematic", R"(
            assert(zv.play_cinematic('Caisse') == false) assert(zv.play_cinematic({entity = S}) == false)
            assert(zv.cinematic_playing() == false) zv.stop_cinematic(E))",
         ""},
        {"drawing outside a frame", R"(
            zv.text('bonjour') zv.rect(0, 0, 10, 10, 2, -1, 0) zv.bar(10, 10, 200, 20, 1.5) zv.image('')
            assert(zv.button('Jouer') == false))",
         ""},
        // Errors: stale entities, wrong types, non-finite numbers, paths outside the assets.
        {"stale, every entity function", R"(
            for _, name in ipairs({'position', 'local_position', 'set_position', 'translate', 'rotation',
                    'set_rotation', 'rotate', 'look_at', 'scale', 'set_scale', 'forward', 'right', 'name', 'parent',
                    'set_parent', 'set_visible', 'set_color', 'impulse', 'velocity', 'set_velocity', 'move', 'jump',
                    'grounded', 'play_animation', 'set_light', 'burst', 'play_sound', 'add_body'}) do
                local ok, err = pcall(zv[name], S, true)
                assert(not ok and err:find('entité ' .. S .. ' inexistante (détruite ?)', 1, true), name .. ': ' .. tostring(err))
                local self = setmetatable({entity = S}, zv_entity_methods)
                ok, err = pcall(self[name], self, true)
                assert(not ok and err:find('inexistante', 1, true), 'self:' .. name)
            end)",
         ""},
        {"stale position", "zv.position(S)", "inexistante (détruite ?)"},
        {"stale set_parent", "zv.set_parent(E, S)", "inexistante (détruite ?)"},
        {"type", "zv.position('Caisse')", "bad argument #1 to 'position' (number expected, got string)"},
        {"type", "zv.set_scale(E, {})", "bad argument #2 to 'set_scale' (number expected, got table)"},
        {"type", "zv.key(3 > 2)", "bad argument #1 to 'key' (string expected, got boolean)"},
        {"nan", "zv.set_position(E, 0/0)", "bad argument #2 to 'set_position' (valeur non finie)"},
        {"inf", "zv.rotate(E, 0, 1, 0, math.huge)", "valeur non finie"},
        {"float overflow", "zv.set_scale(E, 1e300)", "valeur non finie"},
        {"inf draw", "zv.bar(0, 0, 10, 10, 0/0)", "valeur non finie"},
        {"inf sound", "zv.play_at('a.wav', math.huge)", "valeur non finie"},
        {"path spawn", "zv.spawn('../dehors.glb')", "chemin hors des ressources"},
        {"path prefab", "zv.spawn('/tmp/x.zvprefab')", "chemin hors des ressources"},
        {"path play", "zv.play('../../etc/passwd')", "chemin hors des ressources"},
        {"path image", "zv.image('/etc/passwd')", "chemin hors des ressources"},
        {"path scene", "zv.load_scene('../autre/niveau.zvscene')", "chemin hors des ressources"},
    };
    // The state is set after the table but before the loop that runs it; the callbacks hand out
    // pointers to these members, so no restart is needed.
    input.keys[Key::Space] = 1;
    // Only button 2 is down. zv.mouse(7) being true and zv.mouse(-1) false shows that a number out
    // of range is brought to the nearest button.
    input.mouseButtons[2] = 1;
    // With sensitivity 2 and the y axis inverted, (3, 4) must reach the script as (6, -8).
    input.mouseDelta = {3, 4};
    // 20/255 is about 0.078, a trigger not quite released: zv.gamepad must give 0 for it, while
    // the full 1 passes unchanged.
    input.gamepad = {true, 0, 0.5f, 0, 0, 0, 20.0f / 255.0f, 1.0f};
    sensitivity = 2;
    invertY = true;
    clock = 12.5;
    // "sauter" is bound to the space key held above and "tirer" to mouse button 0, which is up, so
    // one action is active and the other is not.
    bindings.rebuild({{"sauter", "Sauter", {"space"}}, {"tirer", "Tirer", {"mouse0"}}}, {});
    for (const LuaCase& c : cases) {
        const std::string error = lua(c.code);
        // An empty expectation demands success. It cannot go through find, because an empty string
        // is found in every message.
        if (*c.error == 0) EXPECT_EQ(error, "") << c.family;
        else EXPECT_NE(error.find(c.error), std::string::npos) << c.family << ": " << error;
    }

    const TransformComponent& t = world.get<TransformComponent>(e);
    // set_scale(E, 2, 3) left y at 3. The later calls with a table and with 1e300, which overflows
    // a float to infinity, raise before they write.
    EXPECT_FLOAT_EQ(t.scale.y, 3) << "the failed calls changed nothing";
    // Guards against a NaN or infinity stored before the error was raised, by set_position with
    // 0/0 or rotate with math.huge.
    EXPECT_TRUE(std::isfinite(t.position.x) && std::isfinite(t.rotation.w));
    // set_visible(E, nil) hides the entity: an explicit nil counts as false.
    EXPECT_FALSE(world.get<MeshRendererComponent>(e).visible);
    EXPECT_FLOAT_EQ(world.get<PointLightComponent>(e).intensity, 2);
    EXPECT_FLOAT_EQ(world.get<PointLightComponent>(e).color.y, 0.85f) << "one argument keeps the colour";
    // The two bursts add up: 5 from burst(E, 5) and 30, the default count, from burst(E).
    EXPECT_EQ(world.get<ParticleEmitterComponent>(e).pendingBurst, 35u);
    EXPECT_TRUE(world.get<AudioSourceComponent>(e).playRequested);
    const CharacterControllerComponent& character = world.get<CharacterControllerComponent>(e);
    EXPECT_FLOAT_EQ(character.moveVelocity.z, 2);
    EXPECT_TRUE(character.jumpRequested);
    // Type and mass still come from the kinematic call; the second add_body, static with mass 1,
    // changes neither.
    EXPECT_EQ(world.get<RigidBodyComponent>(e).type, 2) << "an existing body is left as it was";
    EXPECT_FLOAT_EQ(world.get<RigidBodyComponent>(e).mass, 5);
    EXPECT_EQ(quits, 1);
    // load_scene fades unless its second argument is false.
    EXPECT_EQ(loads, (std::vector<std::string>{"niveaux/deux.zvscene|fondu", "niveaux/trois.zvscene|net"}));
}

// Each channel is clamped to 0..1 and scaled to a byte. For (2, -1, 0.5, 1) red gives FF, green
// 00, blue 127.5 rounded up to 80 and alpha FF, which reads 0xFF8000FF from the top byte down.
TEST(ScriptColors, ChannelsOutsideZeroToOneAreClampedNotCarried) {
    // Red in the lowest byte; 2 would carry into green and -1 wrap without the clamp.
    EXPECT_EQ(packColor(2, -1, 0.5f, 1), 0xFF8000FFu);
    EXPECT_EQ(packColor(0, 0, 0, 7), 0xFF000000u);
}

// Two entities start on the same material. The first set_color must copy it for A alone, and the
// next one must write to that copy, otherwise a script that changes a colour every frame would add
// a material every frame.
TEST_F(ScriptFunctions, SetColorGivesTheEntityItsOwnMaterialOnce) {
    const Entity a = world.create("a");
    const Entity b = world.create("b");
    world.add<MeshRendererComponent>(a).material = MaterialHandle{0, 1};
    world.add<MeshRendererComponent>(b).material = MaterialHandle{0, 1};
    name("A", a);
    ASSERT_EQ(lua("zv.set_color(A, 1, 0, 0)"), "");
    // The base material plus one copy; the copy is at index 1.
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[1].name, "Pierre (script)");
    EXPECT_FLOAT_EQ(materials[1].baseColor.x, 1);
    EXPECT_FLOAT_EQ(materials[1].baseColor.w, 0.25f) << "alpha kept";
    EXPECT_FLOAT_EQ(materials[1].emissive.x, 0) << "five arguments: no glow";
    // The sixth argument is the glow: the colour goes to emissive and the 4 to emissiveIntensity.
    ASSERT_EQ(lua("zv.set_color(A, 1, 0, 0, 1, 4)"), "");
    EXPECT_EQ(materials.size(), 2u) << "the copy is reused";
    EXPECT_FLOAT_EQ(materials[1].emissive.x, 1);
    EXPECT_FLOAT_EQ(materials[1].emissiveIntensity, 4);
    EXPECT_FLOAT_EQ(materials[0].baseColor.x, 0.5f) << "the shared material is untouched";
    // B still holds the original handle, so its look does not follow A's.
    EXPECT_EQ(world.get<MeshRendererComponent>(b).material, (MaterialHandle{0, 1}));
    // A has no PointLightComponent, and set_light passes over it without an error. Channels of 5
    // and -1 are accepted too.
    ASSERT_EQ(lua("zv.set_light(A, 2, 1, 0) zv.set_color(A, 5, -1, 0)"), "") << "no light: nothing";
}

// Calls the methods through self from a real script and shows when a write becomes visible: at
// once in the local position, but in the world position only after updateTransforms. zv.alive gets
// the id after the script's own and must answer without raising.
TEST_F(ScriptFunctions, SelfMethodsAndTheSameUpdateRule) {
    write("scripts/bouge.lua", R"(
        function update(self)
            self:set_position(1, 2, 3)
            wx, wy, wz = self:position()
            lx = self:local_position()
            other_alive = zv.alive(self.entity + 1)
        end
    )");
    const Entity e = scripted("bouge", "scripts/bouge.lua");
    // Gives the entity a world transform at the origin, which is what the first self:position()
    // reads.
    world.updateTransforms();
    frames(1);
    EXPECT_EQ(scriptVar(e, "wx"), "0.0") << "the world position is the last update's";
    EXPECT_EQ(scriptVar(e, "lx"), "1.0");
    // frames() alone did not refresh the world position; this call carries the first frame's x of
    // 1 into it for the next frame to read.
    world.updateTransforms();
    frames(1);
    EXPECT_EQ(scriptVar(e, "wx"), "1.0");
    EXPECT_FALSE(failed(e));
}


// The transform methods read self.entity in their own call: the same results and
// the same error texts as the functions reached through the generic method path.
TEST_F(ScriptFunctions, MethodsReadSelfEntityWithTheGlobalFormsChecks) {
    const Entity e = world.create("Caisse", {1, 2, 3});
    const Entity stale = world.create("Disparue");
    world.destroy(stale);
    world.updateTransforms();
    name("E", e);
    name("S", stale);
    // try turns an error into its text, and mk builds a bare self table around any id. mk(nil)
    // makes a table without an entity field.
    ASSERT_EQ(lua("function try(f) local ok, err = pcall(f) return ok and 'ok' or tostring(err) end"
                  " function mk(id) return setmetatable({entity = id}, zv_entity_methods) end"),
              "");
    // Self is not counted in a method's argument numbers: 'x' in s:set_position('x') is #1, where
    // the zv.set_position form counts it as #2. Error cases raise the caught text again with
    // error(), so that lua() returns it. World positions stay at 1, 2, 3 after the writes of the
    // first case, because no update runs in between.
    const LuaCase cases[] = {
        // One argument: the others take their defaults, never the entity id.
        {"defaults", "local s = mk(E) s:set_position(5) near3({s:local_position()}, 5, 0, 0, 'set_position(5)')"
                     " s:set_scale(2, 3) near3({s:scale()}, 2, 3, 2, 'set_scale(2, 3)')"
                     " s:translate(1) near3({s:local_position()}, 6, 0, 0, 'translate(1)')"
                     " assert(select('#', s:position()) == 3)", ""},
        {"a float id", "local s = mk(E + 0.0) near3({s:position()}, 1, 2, 3, 'float id')", ""},
        {"a number as self", "near3({zv_entity_methods.position(E)}, 1, 2, 3, 'number')", ""},
        {"stale", "local s = mk(S) assert(try(function() s:position() end):find('entité ' .. S .. ' inexistante (détruite ?)', 1, true))", ""},
        {"no entity field", "local s = mk(nil) error(try(function() s:position() end))",
         "calling 'position' on bad self (number expected, got nil)"},
        {"a name as entity", "local s = mk('Caisse') error(try(function() s:set_position(1) end))",
         "calling 'set_position' on bad self (number expected, got string)"},
        {"bad argument", "local s = mk(E) error(try(function() s:set_position('x') end))",
         "bad argument #1 to 'set_position' (number expected, got string)"},
        {"non-finite", "local s = mk(E) error(try(function() s:rotate(0, 1, 0, 0/0) end))",
         "bad argument #4 to 'rotate' (valeur non finie)"},
        {"a table of another kind", "local s = setmetatable({}, {__index = function(_, k) return k == 'entity' and E or zv_entity_methods[k] end})"
                                    " near3({s:position()}, 1, 2, 3, 'entity through __index')", ""},
    };
    // The chunks share one Lua state and one entity, so they run in table order.
    for (const LuaCase& c : cases) {
        const std::string error = lua(c.code);
        if (*c.error == 0) EXPECT_EQ(error, "") << c.family;
        else EXPECT_NE(error.find(c.error), std::string::npos) << c.family << ": " << error;
    }
}

}  // namespace
}  // namespace zv::test
