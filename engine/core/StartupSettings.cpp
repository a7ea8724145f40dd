#include "core/StartupSettings.h"

#include "core/JsonRead.h"

namespace zv {
namespace {

const json kEmpty = json::object();

std::vector<MenuButton> readButtons(const json& obj, const char* key, const std::vector<MenuButton>& defaults,
                                    JsonReader& reader) {
    const json* list = reader.array(obj, key);
    if (!list) return defaults;
    std::vector<MenuButton> buttons;
    for (const json& e : *list) {
        MenuButton b;
        if (e.is_object()) {
            reader.read(e, "label", b.label);
            int64_t action = 0;
            reader.readClamped(e, "action", action, 0, 10);
            b.action = static_cast<uint8_t>(action);
            reader.read(e, "target", b.target);
        } else {
            reader.warn("bouton qui n'est pas un objet, bouton par défaut");
        }
        buttons.push_back(std::move(b));
    }
    return buttons;
}

json writeButtons(const std::vector<MenuButton>& buttons) {
    json a = json::array();
    for (const MenuButton& b : buttons) a.push_back({{"label", b.label}, {"action", b.action}, {"target", b.target}});
    return a;
}

json color(Vec3 c) { return json::array({c.x, c.y, c.z}); }

}  // namespace

const char* menuActionName(int action) {
    static const char* const names[] = {"Jouer (premier niveau)", "Continuer (sauvegarde)", "Ouvrir une scène",
                                        "Paramètres", "Crédits", "Reprendre", "Menu principal", "Quitter",
                                        "Fonction Lua", "Héberger une partie (multijoueur)",
                                        "Rejoindre une partie (multijoueur)"};
    return action >= 0 && action <= 10 ? names[action] : "?";
}

StartupSettings defaultStartupSettings() {
    StartupSettings s;
    s.enabled = true;
    s.mainMenu.buttons = {{"Jouer", 0, ""}, {"Paramètres", 3, ""}, {"Crédits", 4, ""}, {"Quitter", 7, ""}};
    s.pauseButtons = {{"Reprendre", 5, ""}, {"Paramètres", 3, ""}, {"Menu principal", 6, ""}, {"Quitter", 7, ""}};
    s.loadingTips = {"Astuce : Échap met le jeu en pause.", "Astuce : les commandes se changent dans Paramètres."};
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
    s.mainMenu = MainMenu{};
    reader.read(mm, "enabled", s.mainMenu.enabled);
    reader.read(mm, "title", s.mainMenu.title);
    reader.read(mm, "subtitle", s.mainMenu.subtitle);
    reader.read(mm, "logo", s.mainMenu.logo);
    reader.read(mm, "backgroundImage", s.mainMenu.backgroundImage);
    reader.read(mm, "backgroundScene", s.mainMenu.backgroundScene);
    reader.read(mm, "music", s.mainMenu.music);
    s.mainMenu.buttons = readButtons(mm, "buttons", defaults.mainMenu.buttons, reader);
    reader.read(mm, "footer", s.mainMenu.footer);

    const json* pmp = reader.object(o, "pauseMenu");
    const json& pm = pmp ? *pmp : kEmpty;
    s.pauseEnabled = true;
    reader.read(pm, "enabled", s.pauseEnabled);
    s.pauseTitle = "Pause";
    reader.read(pm, "title", s.pauseTitle);
    s.pauseButtons = readButtons(pm, "buttons", defaults.pauseButtons, reader);

    const json* lp = reader.object(o, "loading");
    const json& ld = lp ? *lp : kEmpty;
    s.loadingImage.clear();
    reader.read(ld, "image", s.loadingImage);
    s.loadingText = "Chargement…";
    reader.read(ld, "text", s.loadingText);
    s.loadingMinSeconds = 0.6f;
    reader.read(ld, "minSeconds", s.loadingMinSeconds);
    s.loadingTips = ld.contains("tips") ? reader.readStringList(ld, "tips") : defaults.loadingTips;

    const json* sp = reader.object(o, "style");
    const json& st = sp ? *sp : kEmpty;
    int64_t layout = 0;
    reader.readClamped(st, "layout", layout, 0, 2);
    s.layout = static_cast<uint8_t>(layout);
    s.accent = {0.33f, 0.62f, 1.0f};
    reader.readColor(st, "accent", s.accent);
    s.textColor = {1, 1, 1};
    reader.readColor(st, "text", s.textColor);
    s.dim = 0.35f;
    reader.read(st, "dim", s.dim);
    s.buttonScale = 1.0f;
    reader.read(st, "buttonScale", s.buttonScale);
    s.hoverSound.clear();
    reader.read(st, "hoverSound", s.hoverSound);
    s.clickSound.clear();
    reader.read(st, "clickSound", s.clickSound);
    s.font.clear();
    reader.read(st, "font", s.font);

    s.credits.clear();
    reader.read(o, "credits", s.credits);

    const json* setp = reader.object(o, "settings");
    const json& se = setp ? *setp : kEmpty;
    s.settingsGraphics = s.settingsAudio = s.settingsControls = true;
    reader.read(se, "graphics", s.settingsGraphics);
    reader.read(se, "audio", s.settingsAudio);
    reader.read(se, "controls", s.settingsControls);

    s.fadeSeconds = 0.5f;
    reader.read(o, "fadeSeconds", s.fadeSeconds);

    if (const json* list = reader.array(o, "actions")) {
        s.actions.clear();
        for (const json& e : *list) {
            if (!e.is_object()) continue;
            InputAction a;
            reader.read(e, "name", a.name);
            if (a.name.empty()) continue;
            a.label = a.name;
            reader.read(e, "label", a.label);
            a.keys = reader.readStringList(e, "keys");
            s.actions.push_back(std::move(a));
        }
    } else {
        s.actions = defaults.actions;
    }
}

json writeStartupSettings(const StartupSettings& s) {
    json splashes = json::array();
    for (const SplashScreen& sp : s.splashes)
        splashes.push_back({{"image", sp.image}, {"text", sp.text}, {"seconds", sp.seconds},
                            {"background", color(sp.background)}, {"imageScale", sp.imageScale}});
    json actions = json::array();
    for (const InputAction& a : s.actions) actions.push_back({{"name", a.name}, {"label", a.label}, {"keys", a.keys}});
    const MainMenu& m = s.mainMenu;
    return {
        {"enabled", s.enabled},
        {"splashes", splashes},
        {"showZorvanSplash", s.showZorvanSplash},
        {"introScene", s.introScene},
        {"introSkippable", s.introSkippable},
        {"firstLevel", s.firstLevel},
        {"mainMenu", {{"enabled", m.enabled}, {"title", m.title}, {"subtitle", m.subtitle}, {"logo", m.logo},
                      {"backgroundImage", m.backgroundImage}, {"backgroundScene", m.backgroundScene},
                      {"music", m.music}, {"buttons", writeButtons(m.buttons)}, {"footer", m.footer}}},
        {"pauseMenu", {{"enabled", s.pauseEnabled}, {"title", s.pauseTitle}, {"buttons", writeButtons(s.pauseButtons)}}},
        {"loading", {{"image", s.loadingImage}, {"text", s.loadingText}, {"minSeconds", s.loadingMinSeconds},
                     {"tips", s.loadingTips}}},
        {"style", {{"layout", s.layout}, {"accent", color(s.accent)}, {"text", color(s.textColor)}, {"dim", s.dim},
                   {"buttonScale", s.buttonScale}, {"hoverSound", s.hoverSound}, {"clickSound", s.clickSound},
                   {"font", s.font}}},
        {"credits", s.credits},
        {"settings", {{"graphics", s.settingsGraphics}, {"audio", s.settingsAudio}, {"controls", s.settingsControls}}},
        {"fadeSeconds", s.fadeSeconds},
        {"actions", actions},
    };
}

}  // namespace zv
