// UI screens and elements, translations and preloading, from Lua.
#include <algorithm>
#include <chrono>
#include <thread>

#include "ecs/UiComponents.h"
#include "script/ScriptFunctionTestSupport.h"
#include "ui/Localization.h"
#include "ui/UiSystem.h"

namespace zv::test {
namespace {

// The screens, the translation rows and the context hooks that the tests below reach through Lua.
// Tests read the result back as strings from lua(), or through node(), events and languageCalls
// for what a Lua call leaves on the C++ side.
class UiFunctionTest : public ScriptFunctionTest {
protected:
    void SetUp() override {
        ScriptFunctionTest::SetUp();
        // Each element has a role: titre carries text and a colour, vie has a stored value of 0.25
        // bound to the variable of the same name, and seul has a value with no binding. The second
        // file is broken JSON, so that opening it must give false.
        write("ui/hud.zvui", R"({"root": {"id": "racine", "children": [
            {"id": "titre", "type": 3, "text": "Bonjour", "color": [0.1, 0.2, 0.3, 0.4]},
            {"id": "vie", "value": 0.25, "bind": "vie"},
            {"id": "seul", "value": 0.75}]}})");
        write("ui/casse.zvui", "{ pas du json");
        start();
        UiServices services;
        services.resolvePath = [this](const std::string& path) { return assets->resolvePath(path); };
        services.broadcast = [this](const std::string& event, const std::vector<nlohmann::json>&) {
            events.push_back(event);
        };
        ui = std::make_unique<UiSystem>(world, services);
        translations.codes = {"fr", "en"};
        // The cells follow the order of codes, French then English. The key is the French text
        // itself.
        translations.addKey("{1} sur {2}").cells = {"{1} sur {2}", "{1} of {2}"};
        translations.addKey("Vie").cells = {"Vie", "Health"};
        translations.rebuild();
        translations.setLanguage("fr");
        ScriptContext& context = scripts->context();
        context.ui = ui.get();
        context.translations = &translations;
        // Recording the code is not enough: the hook must also apply it, or zv.language() would
        // still answer fr after a switch.
        context.setLanguage = [this](const std::string& code) {
            languageCalls.push_back(code);
            translations.setLanguage(code);
        };
    }
    // Reads the document, not an open screen, so it also works after ui_close(). The document must
    // be loadable, since the pointer is used unchecked.
    UiNode* node(const char* id) { return ui->document("ui/hud.zvui")->root.find(id); }

    std::unique_ptr<UiSystem> ui;
    Localization translations;
    std::vector<std::string> events;
    std::vector<std::string> languageCalls;
};

TEST_F(UiFunctionTest, ScreensVariablesAndElements) {
    // The cases share one UiSystem and their order matters. vie reads its stored 0.25 until the
    // variable exists, then 0.5, then 0.25 again once the variable holds a string. Writing 0.9 to
    // the bound element goes to the variable, and the rounding in Lua (0.9 * 100 + 0.5, floored to
    // 90) hides the small error of a float. Several results come back joined by commas, and a
    // raised error comes back as "!" and its message.
    const LuaCase cases[] = {
        {"open", "return zv.ui_open('ui/hud.zvui'), zv.ui_is_open('ui/hud.zvui')", "true,true"},
        {"unreadable", "return zv.ui_open('ui/casse.zvui'), zv.ui_open('ui/absent.zvui')", "false,false"},
        {"a variable", "zv.ui_set('score', 12) return zv.ui_get('score')", "12"},
        {"the default", "return zv.ui_get('x', 5), zv.ui_get('x')", "5,nil"},
        {"a table of variables", "zv.ui_set({a = 'un', b = true}) return zv.ui_get('a'), zv.ui_get('b')", "un,true"},
        {"an array sets nothing", "zv.ui_set({'p', 'q'}) return zv.ui_get('1', 'rien')", "rien"},
        {"a table holding itself ends", "local t = {n = 1} t.t = t zv.ui_set('boucle', t) "
                                        "return zv.ui_get('boucle').t.t.n", "1"},
        {"text read", "return zv.ui_text('ui/hud.zvui', 'titre')", "Bonjour"},
        {"text of a number", "zv.ui_text('ui/hud.zvui', 'titre', 3.5) return zv.ui_text('ui/hud.zvui', 'titre')",
         "3.5"},
        {"text of a boolean", "zv.ui_text('ui/hud.zvui', 'titre', false) return zv.ui_text('ui/hud.zvui', 'titre')",
         "false"},
        {"hide", "zv.ui_show('ui/hud.zvui', 'titre', false)", ""},
        {"bound value without the variable", "return zv.ui_value('ui/hud.zvui', 'vie')", "0.25"},
        {"bound value reads the variable", "zv.ui_set('vie', 0.5) return zv.ui_value('ui/hud.zvui', 'vie')", "0.5"},
        {"a variable that is no number", "zv.ui_set('vie', 'beaucoup') return zv.ui_value('ui/hud.zvui', 'vie')",
         "0.25"},
        {"setting a bound value sets the variable",
         "zv.ui_value('ui/hud.zvui', 'vie', 0.9) return math.floor(zv.ui_get('vie') * 100 + 0.5)", "90"},
        {"unbound value", "zv.ui_value('ui/hud.zvui', 'seul', 2) return zv.ui_value('ui/hud.zvui', 'seul')", "2.0"},
        {"no screen", "zv.ui_text('ui/rien.zvui', 'titre')", "!écran d'interface « ui/rien.zvui » introuvable"},
        {"no element", "zv.ui_show('ui/hud.zvui', 'x')", "!élément « x » absent de « ui/hud.zvui »"},
        {"a value not finite", "zv.ui_value('ui/hud.zvui', 'seul', 1/0)", "~valeur non finie"},
        {"the path is read before the element",
         "zv.ui_image('ui/hud.zvui', 'x')", "~bad argument #3"},
        {"no pointer over a widget", "return zv.ui_hovered()", "false"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // Left by the "hide" case above; no later case shows titre again.
    EXPECT_FALSE(node("titre")->visible);
    EXPECT_EQ(lua("zv.ui_show('ui/hud.zvui', 'titre', nil)"), "");
    EXPECT_TRUE(node("titre")->visible) << "nil shows";

    // Blue is left out and becomes 0, while alpha keeps the 0.4 given in the document.
    EXPECT_EQ(lua("zv.ui_color('ui/hud.zvui', 'titre', 1, 0.5)"), "");
    EXPECT_EQ(node("titre")->color, (Vec4{1, 0.5f, 0, 0.4f})) << "a missing alpha keeps the present one";
    // The element's alpha is held apart from the fourth component of its colour: after both calls
    // the colour still ends in 1 and alpha is 0.3.
    EXPECT_EQ(lua("zv.ui_color('ui/hud.zvui', 'titre', 0, 0, 1, 1) zv.ui_alpha('ui/hud.zvui', 'titre', 0.3)"), "");
    EXPECT_EQ(node("titre")->color, (Vec4{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(node("titre")->alpha, 0.3f);
    // Without a number, ui_alpha goes back to 1.
    EXPECT_EQ(lua("zv.ui_alpha('ui/hud.zvui', 'titre') zv.ui_image('ui/hud.zvui', 'titre', 'images/coeur.png')"), "");
    EXPECT_FLOAT_EQ(node("titre")->alpha, 1.0f);
    EXPECT_EQ(node("titre")->image, "images/coeur.png");
    {
        LogCapture log;
        // A refused path raises no Lua error: the call returns nothing, the image set before
        // stays, and the reason goes to the log.
        EXPECT_EQ(lua("zv.ui_image('ui/hud.zvui', 'titre', '../../secret.png')"), "");
        EXPECT_EQ(node("titre")->image, "images/coeur.png") << "a path outside the assets is refused";
        EXPECT_TRUE(log.contains("sort du dossier des ressources")) << log.text();
    }

    // A change to a cached document is seen by the screen opened from it later.
    EXPECT_EQ(lua("zv.ui_close() return zv.ui_is_open('ui/hud.zvui')"), "false");
    EXPECT_EQ(std::count(events.begin(), events.end(), "on_ui_close"), 0) << "closing all at once raises nothing";
    // The text is set while no screen is open, so it can only land in the cached document, and the
    // screen opened next must show it.
    EXPECT_EQ(lua("zv.ui_text('ui/hud.zvui', 'titre', 'Cache') zv.ui_open('ui/hud.zvui') "
                  "return zv.ui_text('ui/hud.zvui', 'titre')"),
              "Cache");
    // Unlike ui_close() without a path, which took effect at once above, closing one screen waits
    // for the next update. None runs here, so the screen still counts as open.
    EXPECT_EQ(lua("zv.ui_close('ui/hud.zvui') return zv.ui_is_open('ui/hud.zvui')"), "true") << "closes at the update";
}

TEST_F(UiFunctionTest, TheEntityFormSetsTheInWorldVariables) {
    const Entity e = world.create("PNJ");
    // This component is what gives an entity in-world variables; bare goes without it to reach the
    // error below.
    world.add<UiWorldComponent>(e).path = "ui/hud.zvui";
    const Entity bare = world.create("Caillou");
    setEntity("e", e);
    setEntity("bare", bare);
    // The table stands for a script's self: an entity field, with zv_entity_methods as metatable.
    // Reading the global vie must fall back to the default given, which proves that the method did
    // not write the screens' variables.
    EXPECT_EQ(lua("local self = setmetatable({entity = e}, zv_entity_methods) self:ui_set('vie', 0.5) "
                  "return zv.ui_get('vie', 'global intact')"),
              "global intact");
    EXPECT_EQ(world.get<UiWorldComponent>(e).vars.at("vie"), nlohmann::json(0.5));
    EXPECT_EQ(lua("setmetatable({entity = bare}, zv_entity_methods):ui_set('vie', 1)"),
              "!l'entité " + std::to_string(bare.id) + " n'a pas d'interface au-dessus d'elle");
}

TEST_F(UiFunctionTest, TranslationsPlaceholdersAndLanguage) {
    // Placeholders with no argument stay as written, and a key without a row serves as its own
    // text. Replaced text is not scanned again: with "{1}" as the argument, another pass would
    // find the same placeholder once more. The switch to English comes after the French cases
    // because it lasts for the rest of the test.
    const LuaCase cases[] = {
        {"two placeholders", "return zv.tr('{1} sur {2}', 3, 10)", "3 sur 10"},
        {"one argument", "return zv.tr('{1} sur {2}', 3)", "3 sur {2}"},
        {"extra arguments", "return zv.tr('{1} sur {2}', 1, 2, 3)", "1 sur 2"},
        {"an argument holding its own placeholder", "return zv.tr('{1} et {1}', '{1}')", "{1} et {1}"},
        {"a key without a row", "return zv.tr('Inconnu {1}', true)", "Inconnu true"},
        {"language", "return zv.language()", "fr"},
        {"languages", "return table.concat(zv.languages(), ',')", "fr,en"},
        {"switch", "zv.set_language('en') return zv.language(), zv.tr('{1} sur {2}', 3, 10), zv.tr('Vie')",
         "en,3 of 10,Health"},
        {"a key that is no string", "zv.tr({})", "~bad argument #1"},
        {"an argument whose text raises", "zv.tr('{1}', setmetatable({}, {__tostring = function() error('non') end}))",
         "~non"},
    };
    for (const LuaCase& c : cases) expectLua(c, lua(c.block));
    // SetUp chose French directly on translations, so the hook has seen only the switch made from
    // Lua.
    EXPECT_EQ(languageCalls, std::vector<std::string>{"en"});
}

TEST_F(UiFunctionTest, PreloadWarmsFilesUnderTheAssetsOnly) {
    write("textures/a.png", "pas une image");  // unreadable images are skipped by the warmer
    LogCapture log;
    // The four calls together return no error: the absolute path is reported in the log only.
    EXPECT_EQ(lua("zv.preload('textures/a.png') zv.preload('textures/a.png', false) zv.preload('modeles/X.GLB') "
                  "zv.preload('/etc/passwd')"),
              "");
    EXPECT_TRUE(log.contains("n'est pas un chemin relatif")) << log.text();
    // Polls for up to 6000 waits of 10 ms, about a minute, and stops at the first "true".
    for (int i = 0; i < 6000 && lua("return zv.preload_done()") != "true"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also ends when time runs out, so the answer is asked again to make a timeout fail.
    EXPECT_EQ(lua("return zv.preload_done()"), "true");
}

}  // namespace
}  // namespace zv::test
