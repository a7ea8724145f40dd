/*
 * Converts the start-up block between JSON and StartupSettings. Reading resets every field before
 * looking for its key, so nothing held earlier survives a load. The fallback is either a plain
 * initial value or, for things like buttons, tips, style and actions, the set built by
 * defaultStartupSettings. Writing emits the same keys that reading looks for, so a key added or
 * renamed on one side must change on the other too. Menu buttons have their own pair of functions,
 * shared by the main and pause menus.
 */
#include "core/StartupSettings.h"

#include "core/JsonRead.h"

namespace zv {
namespace {

// Read in place of a menu, loading, style or settings block that isn't there. Every key is then
// absent, so the defaults apply through the same code path. It lives at file scope because the
// readers keep references to it.
const json kEmpty = json::object();

// The explicit array call keeps the colour a JSON list of three numbers, in x, y, z order.
json color(Vec3 c) { return json::array({c.x, c.y, c.z}); }

}  // namespace

std::vector<MenuButton> readMenuButtons(const json& obj, const char* key, const std::vector<MenuButton>& defaults,
                                        JsonReader& reader) {
    const json* list = reader.array(obj, key);
    if (!list) return defaults;
    std::vector<MenuButton> buttons;
    for (const json& e : *list) {
        MenuButton b;
        if (e.is_object()) {
            reader.read(e, "label", b.label);
            int64_t action = 0;
            // Read into a wide integer first, with the enum's limits 0 to 10, then narrowed. An
            // absent action stays 0, which is PlayFirstLevel.
            reader.readEnum(e, "action", action, 0, kMenuActionCount - 1);
            b.action = static_cast<MenuAction>(action);
            reader.read(e, "target", b.target);
        } else {
            reader.warn("bouton qui n'est pas un objet, bouton par défaut");
        }
        // Outside the test on purpose of position: a malformed entry still yields a default
        // button, so the buttons after it keep their places in the list.
        buttons.push_back(std::move(b));
    }
    return buttons;
}

// Actions are stored as their numbers, so renumbering MenuAction would change the meaning of
// project files already saved.
json writeMenuButtons(const std::vector<MenuButton>& buttons) {
    json a = json::array();
    for (const MenuButton& b : buttons)
        a.push_back({{"label", b.label}, {"action", static_cast<int>(b.action)}, {"target", b.target}});
    return a;
}

// The pointer leads into the actions vector: adding, removing or reloading actions can invalidate
// it. With duplicate names, the later ones are never reached.
InputAction* StartupSettings::findAction(const std::string& name) {
    for (InputAction& a : actions)
        if (a.name == name) return &a;
    return nullptr;
}

const InputAction* StartupSettings::findAction(const std::string& name) const {
    // The other overload only searches, so nothing is modified through the cast.
    return const_cast<StartupSettings*>(this)->findAction(name);
}

const char* menuActionName(int action) {
    // Indexed by the MenuAction value, so the order must follow the enum. A new action needs a
    // name here, a higher bound in the test below and a larger kMenuActionCount.
    static const char* const names[] = {"Jouer (premier niveau)", "Continuer (sauvegarde)", "Ouvrir une scène",
                                        "Paramètres", "Crédits", "Reprendre", "Menu principal", "Quitter",
                                        "Fonction Lua", "Héberger une partie (multijoueur)",
                                        "Rejoindre une partie (multijoueur)"};
    return action >= 0 && action <= 10 ? names[action] : "?";
}

StartupSettings defaultStartupSettings() {
    StartupSettings s;
    s.enabled = true;
    using A = MenuAction;
    s.mainMenu.buttons = {{"Jouer", A::PlayFirstLevel, ""}, {"Paramètres", A::Settings, ""},
                          {"Crédits", A::Credits, ""}, {"Quitter", A::Quit, ""}};
    s.pauseMenu.buttons = {{"Reprendre", A::Resume, ""}, {"Paramètres", A::Settings, ""},
                           {"Menu principal", A::MainMenu, ""}, {"Quitter", A::Quit, ""}};
    s.loading.tips = {"Astuce : Échap met le jeu en pause.", "Astuce : les commandes se changent dans Paramètres."};
    // Letter keys cover both AZERTY and QWERTY: z or w moves forward, q or a moves left. The names
    // are what findAction compares, while the labels are only for display.
    s.actions = {
        {"avancer", "Avancer", {"z", "w", "up"}},
        {"reculer", "Reculer", {"s", "down"}},
        {"gauche", "Aller à gauche", {"q", "a", "left"}},
        {"droite", "Aller à droite", {"d", "right"}},
        {"sauter", "Sauter", {"space", "pad_a"}},
        {"courir", "Courir", {"shift", "pad_ls"}},
        {"interagir", "Interagir", {"e", "pad_x"}},
        {"tirer", "Tirer / action", {"mouse0", "pad_rt"}},
        {"viser", "Viser", {"mouse1", "pad_lt"}},
    };
    return s;
}

void readStartupSettings(const json& o, StartupSettings& s, JsonReader& reader) {
    // Built once, on the first call, then shared by later loads. It has enabled set to true,
    // whereas a block without that key reads as false just below.
    static const StartupSettings defaults = defaultStartupSettings();
    // Each key absent from the file takes the reader default, not what s held.
    s.enabled = false;
    reader.read(o, "enabled", s.enabled);

    s.splashes.clear();
    if (const json* list = reader.array(o, "splashes")) {
        for (const json& e : *list) {
            SplashScreen sp;
            if (e.is_object()) {
                reader.read(e, "image", sp.image);
                reader.read(e, "text", sp.text);
                reader.read(e, "seconds", sp.seconds);
                reader.readColor(e, "background", sp.background);
                reader.read(e, "imageScale", sp.imageScale);
            }
            // An entry that isn't an object still adds a splash with the initial values, such as
            // 2.5 seconds.
            s.splashes.push_back(std::move(sp));
        }
    }
    s.showZorvanSplash = true;
    reader.read(o, "showZorvanSplash", s.showZorvanSplash);
    s.introScene.clear();
    reader.read(o, "introScene", s.introScene);
    s.introSkippable = true;
    reader.read(o, "introSkippable", s.introSkippable);
    s.firstLevel.clear();
    reader.read(o, "firstLevel", s.firstLevel);

    const json* mmp = reader.object(o, "mainMenu");
    const json& mm = mmp ? *mmp : kEmpty;
    // The fresh struct has no buttons at all; the usual four come from the defaults passed to
    // readMenuButtons further down.
    s.mainMenu = MainMenuSettings{};
    reader.read(mm, "enabled", s.mainMenu.enabled);
    reader.read(mm, "title", s.mainMenu.title);
    reader.read(mm, "subtitle", s.mainMenu.subtitle);
    reader.read(mm, "logo", s.mainMenu.logo);
    reader.read(mm, "backgroundImage", s.mainMenu.backgroundImage);
    reader.read(mm, "backgroundScene", s.mainMenu.backgroundScene);
    reader.read(mm, "music", s.mainMenu.music);
    s.mainMenu.buttons = readMenuButtons(mm, "buttons", defaults.mainMenu.buttons, reader);
    reader.read(mm, "footer", s.mainMenu.footer);

    const json* pmp = reader.object(o, "pauseMenu");
    const json& pm = pmp ? *pmp : kEmpty;
    s.pauseMenu = PauseMenuSettings{};
    reader.read(pm, "enabled", s.pauseMenu.enabled);
    s.pauseMenu.title = defaults.pauseMenu.title;
    reader.read(pm, "title", s.pauseMenu.title);
    s.pauseMenu.buttons = readMenuButtons(pm, "buttons", defaults.pauseMenu.buttons, reader);

    const json* lp = reader.object(o, "loading");
    const json& ld = lp ? *lp : kEmpty;
    s.loading = LoadingScreenSettings{};
    reader.read(ld, "image", s.loading.image);
    s.loading.text = defaults.loading.text;
    reader.read(ld, "text", s.loading.text);
    s.loading.minSeconds = defaults.loading.minSeconds;
    reader.read(ld, "minSeconds", s.loading.minSeconds);
    // A present but malformed list gives no tips, not the defaults.
    s.loading.tips = ld.contains("tips") ? reader.readStringList(ld, "tips") : defaults.loading.tips;

    const json* sp = reader.object(o, "style");
    const json& st = sp ? *sp : kEmpty;
    // The whole default style is copied first, so a block that gives only an accent keeps the
    // other default values.
    s.style = defaults.style;
    // A 64-bit integer receives the value because the field is a uint8_t; narrowing happens after
    // the read has been given the limits 0 to 2.
    int64_t layout = 0;
    reader.readEnum(st, "layout", layout, 0, 2);
    s.style.layout = static_cast<uint8_t>(layout);
    reader.readColor(st, "accent", s.style.accent);
    reader.readColor(st, "text", s.style.text);
    reader.read(st, "dim", s.style.dim);
    reader.read(st, "buttonScale", s.style.buttonScale);
    reader.read(st, "hoverSound", s.style.hoverSound);
    reader.read(st, "clickSound", s.style.clickSound);
    reader.read(st, "font", s.style.font);

    s.credits.clear();
    reader.read(o, "credits", s.credits);

    const json* setp = reader.object(o, "settings");
    const json& se = setp ? *setp : kEmpty;
    s.settings = SettingsPages{};
    reader.read(se, "graphics", s.settings.graphics);
    reader.read(se, "audio", s.settings.audio);
    reader.read(se, "controls", s.settings.controls);

    s.fadeSeconds = defaults.fadeSeconds;
    reader.read(o, "fadeSeconds", s.fadeSeconds);

    // An absent list brings back the nine default actions, but an empty array means no actions. A
    // list replaces the defaults entirely and isn't merged with them.
    if (const json* list = reader.array(o, "actions")) {
        s.actions.clear();
        for (const json& e : *list) {
            if (!e.is_object()) continue;
            InputAction a;
            reader.read(e, "name", a.name);
            // The name is the lookup key, so an entry without one couldn't be found and is
            // dropped.
            if (a.name.empty()) continue;
            // Set before the read so that an absent label falls back to the name: an entry with
            // only "tirer" as its name is shown as "tirer".
            a.label = a.name;
            reader.read(e, "label", a.label);
            a.keys = reader.readStringList(e, "keys");
            s.actions.push_back(std::move(a));
        }
    } else {
        s.actions = defaults.actions;
    }
}

// For callers without a reader of their own: this one lasts for the call only and is created with
// the label "Projet".
void readStartupSettings(const json& section, StartupSettings& out) {
    JsonReader reader("Projet");
    readStartupSettings(section, out, reader);
}

json writeStartupSettings(const StartupSettings& s) {
    // Started as an array so that an empty list is written as [] and not null. The same goes for
    // the actions below, where reading [] back gives no actions and not the default ones.
    json splashes = json::array();
    for (const SplashScreen& sp : s.splashes)
        splashes.push_back({{"image", sp.image}, {"text", sp.text}, {"seconds", sp.seconds},
                            {"background", color(sp.background)}, {"imageScale", sp.imageScale}});
    json actions = json::array();
    for (const InputAction& a : s.actions) actions.push_back({{"name", a.name}, {"label", a.label}, {"keys", a.keys}});
    const MainMenuSettings& m = s.mainMenu;
    // nlohmann::json turns a braced list into an object when each element is a pair starting with
    // a string, which is how the nested blocks below become objects. An empty tips list is still
    // written, and so reads back as empty and not as the default tips.
    return {
        {"enabled", s.enabled},
        {"splashes", splashes},
        {"showZorvanSplash", s.showZorvanSplash},
        {"introScene", s.introScene},
        {"introSkippable", s.introSkippable},
        {"firstLevel", s.firstLevel},
        {"mainMenu", {{"enabled", m.enabled}, {"title", m.title}, {"subtitle", m.subtitle}, {"logo", m.logo},
                      {"backgroundImage", m.backgroundImage}, {"backgroundScene", m.backgroundScene},
                      {"music", m.music}, {"buttons", writeMenuButtons(m.buttons)}, {"footer", m.footer}}},
        {"pauseMenu", {{"enabled", s.pauseMenu.enabled}, {"title", s.pauseMenu.title},
                       {"buttons", writeMenuButtons(s.pauseMenu.buttons)}}},
        {"loading", {{"image", s.loading.image}, {"text", s.loading.text}, {"minSeconds", s.loading.minSeconds},
                     {"tips", s.loading.tips}}},
        {"style", {{"layout", s.style.layout}, {"accent", color(s.style.accent)}, {"text", color(s.style.text)},
                   {"dim", s.style.dim}, {"buttonScale", s.style.buttonScale}, {"hoverSound", s.style.hoverSound},
                   {"clickSound", s.style.clickSound}, {"font", s.style.font}}},
        {"credits", s.credits},
        {"settings", {{"graphics", s.settings.graphics}, {"audio", s.settings.audio},
                      {"controls", s.settings.controls}}},
        {"fadeSeconds", s.fadeSeconds},
        {"actions", actions},
    };
}

}  // namespace zv
