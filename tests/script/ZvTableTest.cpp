// The names of the zv table beyond the entity and game functions: which
// are entity methods, which are global only.
#include <algorithm>
#include <set>
#include <sstream>

#include "script/ScriptFunctionTestSupport.h"
#include "script/ScriptTables.h"

namespace zv::test {
namespace {

// Entity functions (also methods of `self`), then global ones, of the tables
// after the entity and game functions.
constexpr const char* kEntityNames =
    "anim_set anim_get anim_trigger anim_state anim_go move_to stop_moving arrived nav_speed is_mine owner net_set "
    "net_get net_destroy ui_set anim_layer anim_layer_stop anim_layer_weight anim_event anim_ik anim_look anim_feet "
    "root_motion root_motion_take anim_import anim_clips set_layer add_force add_torque set_spin joint joint_motor "
    "joint_broken drive vehicle_info ragdoll talk ai_target ai_sees ai_state ai_set ai_get ai_result ai_enable ai_tree";
// ui_set is the one name in both lists, so the two make 98 distinct keys out of 45 and 54. The
// literals are joined by the compiler, so each line but the last must end with a space or two
// names would merge.
constexpr const char* kGlobalNames =
    "tr language set_language languages preload preload_done nav_path nav_point net_host net_tune net_dedicated "
    "net_join net_leave net_status net_is_host net_id net_players net_send net_spawn terrain_height ui_open ui_close "
    "ui_is_open ui_set ui_get ui_text ui_show ui_value ui_color ui_image ui_alpha ui_hovered dialogue dialogue_stop "
    "dialogue_active dialogue_choose dialogue_next dialogue_line noise achieve achievement_progress "
    "achievement_unlocked achievements_reset stream_loaded reverb audio_lowpass echo net_host_code net_join_code "
    "net_code layers_collide raycast_layers overlap explosion";

// Splits on whitespace, so repeated spaces give no empty word. It copies the text and returns
// strings of its own, which lets the caller pass the c_str() of a temporary.
std::vector<std::string> words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST_F(ScriptFunctionTest, TheTablesHoldTheirNamesAndMethodsBindToTheEntityForm) {
    start();
    const std::vector<std::string> entity = words(kEntityNames), global = words(kGlobalNames);
    // The counts catch a name added to or lost from the lists, and also two names run together by
    // a missing space, which would count as one.
    EXPECT_EQ(entity.size(), 14u + 31u);
    EXPECT_EQ(global.size(), 20u + 34u);
    for (const std::string& name : entity) {
        SCOPED_TRACE(name);
        // A missing key reads as nil in Lua and gives the type "nil" rather than an error, so a
        // failure names what is absent.
        EXPECT_EQ(lua("return type(zv." + name + "), type(zv_entity_methods." + name + ")"), "function,function");
    }
    for (const std::string& name : global) {
        SCOPED_TRACE(name);
        const bool alsoEntity = std::find(entity.begin(), entity.end(), name) != entity.end();
        // A global name must be nil among the methods, except ui_set, which is expected in both
        // tables.
        const std::string expected = alsoEntity ? "function,function" : "function,nil";
        EXPECT_EQ(lua("return type(zv." + name + "), type(zv_entity_methods." + name + ")"), expected);
    }
    // Beside the entity and game functions, zv holds these names and no other.
    std::set<std::string> expectedKeys(entity.begin(), entity.end());
    expectedKeys.insert(global.begin(), global.end());
    std::set<std::string> earlier = {"after", "every", "cancel"};  // the timers, written in Lua
    // Each table ends with an entry whose name is null, which stops the inner loop.
    for (const luaL_Reg* table : {kEntityFunctions, kEntityGlobalFunctions, kGameFunctions})
        for (const luaL_Reg* f = table; f->name; ++f) earlier.insert(f->name);
    std::string keys;
    // pairs() has no fixed order, so the keys are sorted in Lua to line up with the ordered set
    // they are compared with. A key is left out only if it is an earlier function and not in the
    // lists; an unknown key stays in and breaks the equality.
    for (const std::string& key : words(lua("local t = {} for k in pairs(zv) do t[#t + 1] = k end "
                                            "table.sort(t) return table.concat(t, ' ')")
                                            .c_str()))
        if (!earlier.count(key) || expectedKeys.count(key)) keys += key + " ";
    std::string wanted;
    for (const std::string& key : expectedKeys) wanted += key + " ";
    EXPECT_EQ(keys, wanted);

    // zv.ui_set is the screens' function, self:ui_set the in-world one.
    const Entity e = world.create("PNJ");
    setEntity("e", e);
    // The entity has no in-world interface, so the error shows which function the method reached;
    // the same name called on zv raises nothing.
    EXPECT_EQ(lua("setmetatable({entity = e}, zv_entity_methods):ui_set('x', 1)"),
              "!l'entité " + std::to_string(e.id) + " n'a pas d'interface au-dessus d'elle");
    EXPECT_EQ(lua("zv.ui_set('x', 1)"), "");
}

}  // namespace
}  // namespace zv::test
