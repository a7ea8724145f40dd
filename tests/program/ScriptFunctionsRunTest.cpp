// In the real executable, one script reaches every animator, layer and query,
// interface, translation, sound-effect and network function of the zv table;
// another every navigation, joint, vehicle, dialogue, AI and achievement one.
#include <gtest/gtest.h>

#include <string>

#include "core/Files.h"
#include "program/RunSupport.h"

namespace {

using namespace zv::testing;

// Every result is logged through zv.log, whose two-space joining of values the expected lines
// copy. The first loop calls 16 methods on an entity with no animation and counts only errors
// holding "n'a pas d'animation". A missing method fails with Lua's own nil-call error instead, so
// a total of 16 means each name exists and got as far as that check. Calls that return nothing
// useful, such as zv.echo, are covered by the lines logged after them, because an uncaught error
// would end start there.
constexpr const char* kScript = R"LUA(
function on_language() zv.log('langue', zv.language()) end
function on_net(self, name, value, sender) zv.log('message', name, value, sender) end

function start(self)
  local animation = 0
  for _, name in ipairs({'anim_set', 'anim_get', 'anim_trigger', 'anim_state', 'anim_go', 'anim_layer',
                         'anim_layer_stop', 'anim_layer_weight', 'anim_event', 'anim_ik', 'anim_look', 'anim_feet',
                         'root_motion', 'root_motion_take', 'anim_import', 'anim_clips'}) do
    local ok, err = pcall(self[name], self, 'a', 'b', 0, 'c')
    if not ok and err:find("n'a pas d'animation", 1, true) then animation = animation + 1 end
  end
  zv.log('animation', animation)

  zv.log('couches', zv.layers_collide('Joueur', 'Ennemis'))
  zv.layers_collide('Joueur', 'Ennemis', false)
  zv.log('couches après', zv.layers_collide('Joueur', 'Ennemis'))
  self:set_layer('Joueur')
  self:add_force(0, 1, 0)
  self:add_torque(0, 1, 0)
  self:set_spin(0, 1, 0)
  zv.explosion(0, 0, 0, 1, 1)
  zv.log('rayon', select('#', zv.raycast_layers(5, 10, 5, 0, -1, 0, 100, 'Défaut')))
  zv.log('sphère', #zv.overlap(0, 0, 0, 50) > 0, zv.terrain_height(0, 0))

  zv.log('écran', zv.ui_open('ui/hud.zvui'), zv.ui_is_open('ui/hud.zvui'))
  zv.ui_set('vie', 3)
  zv.ui_set({score = 4})
  zv.ui_text('ui/hud.zvui', 'titre', 'Salut')
  zv.ui_show('ui/hud.zvui', 'titre', true)
  zv.ui_value('ui/hud.zvui', 'titre', 0.5)
  zv.ui_color('ui/hud.zvui', 'titre', 1, 1, 1)
  zv.ui_image('ui/hud.zvui', 'titre', 'ui/badge.png')
  zv.ui_alpha('ui/hud.zvui', 'titre', 0.9)
  self:ui_set('pv', 2)
  zv.log('variables', zv.ui_get('vie'), zv.ui_get('score'), zv.ui_text('ui/hud.zvui', 'titre'), zv.ui_hovered())
  zv.ui_close('ui/hud.zvui')

  zv.set_language('en')
  zv.log('tr', zv.tr('Continuer'), zv.tr('{1} sur {2}', 3, 10), #zv.languages() > 0)
  zv.preload('ui/badge.png')
  zv.preload('ui/badge.png', false)
  zv.log('préchargé', type(zv.preload_done()))

  zv.reverb(0.8)
  zv.audio_lowpass(500)
  zv.echo(0.3)

  zv.log('réseau', zv.net_status(), zv.net_id(), zv.net_dedicated())
  zv.log('hôte', zv.net_host(0, 4), zv.net_status(), zv.net_is_host(), #zv.net_players())
  self:net_set('pv', 7)
  zv.net_tune(self.entity, 20, 5)
  zv.net_tune(self.entity)
  zv.log('entité', self:is_mine(), self:owner(), self:net_get('pv'))
  zv.net_send('ignoré', 1)
  zv.net_send('à moi', 1, 1)
  zv.net_leave()
  zv.log('après', zv.net_status())
  zv.log('rejoindre', zv.net_join('127.0.0.1', 9), zv.net_join_code('ABCD', 'relais.invalid:1'), zv.net_code() == '')
  local ok, err = pcall(zv.net_host_code)
  zv.log('relais', ok, err)
  zv.log('apparu', zv.net_spawn('prefabs/absent.zvprefab', 0, 0, 0))
end

-- Once started, the instance hears its own offline messages.
function update(self)
  if sent then return end
  sent = true
  zv.net_send('bonjour', 5)
  zv.log('fin')
  self:net_destroy()
end
)LUA";

// Builds a whole project on disk, runs the executable on it once, then judges the run by its exit
// code, its log and the settings it leaves. The names the script looks up must match the files and
// components written here.
TEST_F(EngineRun, EveryAnimatorQueryInterfaceSoundAndNetworkFunctionIsReachable) {
    const fs::path project = m_dir / "fonctions";
    const fs::path assets = project / "assets";
    // Nothing has created the project folders yet, so this relies on writeTextFile making missing
    // parent directories.
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "tout.lua", kScript));
    // Must come before the badge is copied: fs::copy_file creates no directories, and writing this
    // file is what brings assets/ui into being. The id "titre" is the element that the script's
    // zv.ui_* calls address.
    ASSERT_TRUE(zv::writeTextFile(assets / "ui" / "hud.zvui", R"({"root": {"id": "racine", "children": [
        {"id": "titre", "type": 3, "text": "Bonjour"}]}})"));
    ASSERT_TRUE(fs::copy_file(kSample / "assets" / "ui" / "badge.png", assets / "ui" / "badge.png"));
    // The floor is centred at y = -0.5 with a half height of 0.5, so its top lies at y = 0 and it
    // spans 20 units each way. The script's downward ray from (5, 10, 5) therefore meets it after
    // 10 units, clear of the hero at x = z = 0. There is no terrain, hence the nil after "sphère",
    // and the hero carries no animation, which the count of 16 depends on.
    ASSERT_TRUE(zv::writeTextFile(assets / "scenes" / "fonctions.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [
          {"name": "Sol", "uid": 1, "parent": 0, "components": {
            "Transform": {"position": [0, -0.5, 0]},
            "RigidBody": {"type": "static"}, "Collider": {"shape": "box", "halfExtents": [20, 0.5, 20]}}},
          {"name": "Héros", "uid": 2, "parent": 0, "components": {
            "Transform": {"position": [0, 3, 0]},
            "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"},
            "Network": {}, "UiWorld": {"path": "ui/hud.zvui"},
            "Script": {"path": "scripts/tout.lua"}}}]})"));
    // The name is also the folder under the user data directory where the settings are looked for
    // at the end.
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Fonctions", "startScene": "scenes/fonctions.zvscene"})"));

    // The prefix sets the variable for this one command, so settings land inside m_dir and vanish
    // with it. A language saved by another run can't leak in, nor can this run change the real
    // user's.
    const RunResult r = run({"--project", project.string(), "--headless", "--frames", "20", "--size", "160x90"},
                            "XDG_DATA_HOME=" + quote((m_dir / "user").string()));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    // Each entry is searched for anywhere in the log, so the order here is not checked. The values
    // follow the script's state as it changes: the same layer query gives true, then false once
    // the pair is switched off, and the network status goes from "hors ligne" to "hote" and back
    // after zv.net_leave.
    const char* expected[] = {
        "[lua] animation  16",
        "[lua] couches  true",
        "[lua] couches après  false",
        "[lua] rayon  8",
        "[lua] sphère  true  nil",
        "[lua] écran  true  true",
        "[lua] variables  3  4  Salut  false",
        "[lua] langue  en",
        "[lua] tr  Continue  3 sur 10  true",
        "[lua] préchargé  boolean",
        "[lua] réseau  hors ligne  1  false",
        "[lua] hôte  true  hote  true  1",
        "[lua] entité  true  1  7",
        "[lua] après  hors ligne",
        "[lua] message  à moi  1  1",
        "[lua] message  bonjour  5  1",
        "[lua] rejoindre  true  false  true",
        "[lua] relais  false  aucun relais : réglez « Relais » dans le projet ou passez son adresse",
        "[lua] apparu  nil",
        "[lua] fin",
    };
    for (const char* line : expected) EXPECT_TRUE(contains(r.log, line)) << line << "\n" << r.log;
    // "ignoré" and "bonjour" are both sent without a recipient, but the first goes out while
    // hosting and must not return to its sender, while the second is sent later from update and is
    // heard. "à moi" names id 1, the host itself, and does arrive.
    EXPECT_FALSE(contains(r.log, "[lua] message  ignoré")) << "the host's message to everyone else";
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
    EXPECT_TRUE(contains(zv::readFileToString(m_dir / "user" / "Fonctions" / "parametres.json"), "\"en\""))
        << "the language is kept in the player's settings";
}

constexpr const char* kGameplayScript = R"LUA(
function start(self)
  local car, crate = zv.find('Voiture'), zv.find('Caisse')
  zv.log('agent', self:arrived(), self:nav_speed(), #(zv.nav_path(-5, 0, -5, 5, 0, 5) or {}) > 0,
         zv.nav_path(0, 0, 0, 60, 0, 0), zv.nav_point(1, 0, 1) ~= nil)
  self:move_to(4, 0, 3)
  self:stop_moving()
  zv.joint(crate, 'ball', nil, {anchor = {0, 0.5, 0}})
  zv.joint_motor(crate, 1)
  zv.ragdoll(crate, false)
  zv.drive(car, 1, 0, 0, false)
  local speed, rpm, gear = zv.vehicle_info(car)
  zv.log('corps', zv.joint_broken(crate), math.type(gear))
  zv.log('dialogue', zv.dialogue('salut.zvdialog'), self:talk('salut.zvdialog'), zv.dialogue_active(),
         zv.dialogue_choose(1), select('#', zv.dialogue_line()))
  zv.dialogue_next()
  zv.dialogue_stop()
  self:ai_set('clé', {1, 2})
  self:ai_result('running')
  self:ai_enable(true)
  self:ai_tree('')
  zv.noise(0, 0, 0, 5)
  zv.log('ia', self:ai_get('clé')[2], self:ai_get('__result'), self:ai_sees(), type(self:ai_state()),
         select('#', self:ai_target()))
  zv.log('succès', zv.achieve('porte'), zv.achievement_unlocked('porte'))
  zv.achievement_progress('porte', 2)
  zv.achievements_reset()
  zv.log('niveaux', zv.stream_loaded())
end
)LUA";

TEST_F(EngineRun, EveryNavigationBodyDialogueAiAndAchievementFunctionIsReachable) {
    const fs::path project = m_dir / "jeu";
    const fs::path assets = project / "assets";
    ASSERT_TRUE(zv::writeTextFile(assets / "scripts" / "jeu.lua", kGameplayScript));
    // Stored directly under assets, since the script asks for it by bare file name. Its one line
    // offers a single choice, the one zv.dialogue_choose(1) takes.
    ASSERT_TRUE(zv::writeTextFile(assets / "salut.zvdialog", R"({"start": "a", "lines": [
        {"id": "a", "speaker": "Garde", "text": "Halte !", "choices": [{"text": "Bonjour", "next": ""}]}]})"));
    // The floor reaches 20 units from the centre, so a path between (-5, -5) and (5, 5) exists
    // while one to x = 60 gives nil. "Voiture" and "Caisse" are found by these names, and the
    // script sits on "Garde", whose NavAgent and AiBrain its self calls use.
    ASSERT_TRUE(zv::writeTextFile(assets / "scenes" / "jeu.zvscene", R"({"format": "zorvan-scene", "version": 1,
        "entities": [
          {"name": "Sol", "uid": 1, "parent": 0, "components": {
            "Transform": {"position": [0, -0.5, 0]},
            "RigidBody": {"type": "static"}, "Collider": {"shape": "box", "halfExtents": [20, 0.5, 20]}}},
          {"name": "Voiture", "uid": 2, "parent": 0, "components": {
            "Transform": {"position": [10, 1, 0]},
            "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}, "Vehicle": {}}},
          {"name": "Caisse", "uid": 3, "parent": 0, "components": {
            "Transform": {"position": [-10, 3, 0]}, "RigidBody": {"type": "dynamic"}, "Collider": {"shape": "box"}}},
          {"name": "Garde", "uid": 4, "parent": 0, "components": {
            "Transform": {"position": [-4, 0, -4]}, "NavAgent": {}, "AiBrain": {},
            "Script": {"path": "scripts/jeu.lua"}}}]})"));
    ASSERT_TRUE(zv::writeTextFile(assets / "project.zvproject",
                                  R"({"name": "Jeu", "startScene": "scenes/jeu.zvscene"})"));

    const RunResult r = run({"--project", project.string(), "--headless", "--frames", "10", "--size", "160x90"},
                            "XDG_DATA_HOME=" + quote((m_dir / "user").string()));
    ASSERT_EQ(r.exitCode, 0) << r.log;
    // "integer" pins the Lua subtype of the gear, which a float such as 1.0 would fail.
    const char* expected[] = {
        "[lua] agent  true  0.0  true  nil  true",
        "[lua] corps  false  integer",
        "[lua] dialogue  true  true  true  true  0",
        "[lua] ia  2  running  false  string  0",
        "[lua] succès  false  false  0",
        "[lua] niveaux  0",
    };
    for (const char* line : expected) EXPECT_TRUE(contains(r.log, line)) << line << "\n" << r.log;
    EXPECT_FALSE(contains(r.log, "ERREUR")) << r.log;
}

}  // namespace
