// "Démarrage et menus du jeu": the project's start-up block (logos, intro,
// menus, loading screen, settings, style) and its game info, edited in place;
// the project file changes only when it is saved.
#include "editor/panels/StartupWindow.h"

#include <cfloat>
#include <utility>

#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/StartupSettings.h"
#include "editor/Editor.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/ProjectWindow.h"
#include "editor/panels/WindowLayout.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Edits the project's StartupSettings through small row helpers that put a label on the left and a
// widget on the right. drawStartupEditor draws the enable switch and the save and try buttons,
// then a tab bar whose tabs either call one of the draw functions or build their rows in place.
// Lists of logos, commands and menu buttons are changed after the loop that draws them, from an
// index noted during it. Key lists and tips are turned into text for their field and parsed back
// when that field reports a change.
const std::vector<std::string_view> kImages = {".png", ".jpg", ".jpeg", ".tga", ".bmp"};
const std::vector<std::string_view> kSounds = {".wav", ".ogg", ".mp3", ".flac"};
const std::vector<std::string_view> kScenes = {".zvscene"};
const std::vector<std::string_view> kFonts = {".ttf", ".otf"};
const std::vector<std::string_view> kIcons = {".png"};

// Checked when a button is added. A menu that already holds more keeps them and merely loses the
// add button.
constexpr size_t kMaxButtons = 16;
// ImGui measures a negative width from the right edge, while 0 would mean the default width; the
// smallest negative value therefore leaves no visible margin.
constexpr float kFill = -FLT_MIN;  // up to the right edge

float fontSize() { return ImGui::GetFontSize(); }

// The label at the frame padding, the widget from 11 font sizes on.
void rowLabel(const char* label) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    // Measured in font sizes so that the column follows the interface scale: at 16 px the widget
    // starts at 176 px.
    ImGui::SameLine(11.0f * fontSize());
}

// The label is plain text, so the widget needs its own id. Ids must differ within one ID scope, or
// ImGui takes two widgets for the same one.
bool assetRow(Engine& engine, const char* label, const char* id, std::string& path,
              const std::vector<std::string_view>& extensions) {
    rowLabel(label);
    return assetCombo(engine, id, path, extensions, kFill);
}

bool textRow(const char* label, const char* id, std::string& value) {
    rowLabel(label);
    return textField(id, value, kFill);
}

bool sliderRow(const char* label, const char* id, float* value, float min, float max, const char* format) {
    rowLabel(label);
    ImGui::SetNextItemWidth(kFill);
    return ImGui::SliderFloat(id, value, min, max, format);
}

bool colorRow(const char* label, const char* id, Vec3& rgb) {
    rowLabel(label);
    ImGui::SetNextItemWidth(kFill);
    // Passes x as the start of three floats, which relies on Vec3 storing its components side by
    // side.
    return colorEditor(id, &rgb.x, 3);
}

// Disabled-colour text over the last item, at 11.6 font sizes from the left.
void hintOverLastItem(const std::string& text) {
    // Subtracting the scroll makes the text move with the field. Since the field starts at 11 font
    // sizes, 11.6 puts the hint a little inside its left edge.
    const float x = ImGui::GetWindowPos().x - ImGui::GetScrollX() + 11.6f * fontSize();
    // Uses the rectangle of the last item, so the call must directly follow the field it
    // decorates.
    const float y = ImGui::GetItemRectMin().y + ImGui::GetStyle().FramePadding.y;
    // Written to the draw list rather than as an item, so it neither shifts the layout nor takes
    // clicks meant for the field.
    ImGui::GetWindowDrawList()->AddText({x, y}, ImGui::GetColorU32(ImGuiCol_TextDisabled), text.c_str());
}

void drawLogos(Engine& engine, StartupSettings& s) {
    helpText("Écrans affichés au lancement, l'un après l'autre (fondu, durée, clic ou Échap pour passer).");
    // Erasing inside the loop would invalidate the splash reference and shift the entries still to
    // be drawn, so the index is kept until the loop ends; -1 means none.
    int removed = -1;
    for (size_t i = 0; i < s.splashes.size(); ++i) {
        SplashScreen& splash = s.splashes[i];
        // The rows below use the same ids for every logo; the index keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::SeparatorText(("Logo " + std::to_string(i + 1)).c_str());
        assetRow(engine, "Image", "##img", splash.image, kImages);
        textRow("Texte dessous", "##txt", splash.text);
        sliderRow("Durée", "##sec", &splash.seconds, 0.5f, 8.0f, "%.1f s");
        sliderRow("Taille de l'image", "##sc", &splash.imageScale, 0.1f, 1.0f, "%.2f");
        colorRow("Fond", "##bg", splash.background);
        if (ImGui::SmallButton("Supprimer ce logo")) removed = static_cast<int>(i);
        ImGui::PopID();
    }
    if (removed >= 0) s.splashes.erase(s.splashes.begin() + removed);
    if (ImGui::Button("+ Ajouter un logo")) {
        // The starting values lie inside the slider ranges above: 2.5 within 0.5 to 8 seconds,
        // 0.45 within 0.1 to 1.
        SplashScreen splash;
        splash.seconds = 2.5f;
        splash.background = {0, 0, 0};
        splash.imageScale = 0.45f;
        s.splashes.push_back(std::move(splash));
    }
    ImGui::Spacing();
    ImGui::Checkbox("Écran « Fait avec Zorvan » après vos logos", &s.showZorvanSplash);
    sliderRow("Durée des fondus", "##fade", &s.fadeSeconds, 0.1f, 2.0f, "%.2f s");
}

void drawIntroduction(Engine& engine, StartupSettings& s) {
    helpText("Cinématique jouée après les logos. Créez une scène, ajoutez à une entité le composant « Cinématique » "
             "(Ajouter un composant), placez la caméra de la vue et cliquez « + Clé ici » à chaque plan. Quand la "
             "cinématique se termine, le menu principal s'affiche.");
    assetRow(engine, "Scène d'introduction", "##intro", s.introScene, kScenes);
    ImGui::Checkbox("Le joueur peut la passer (Échap, Entrée, A)", &s.introSkippable);
}

void drawLoading(Engine& engine, StartupSettings& s) {
    assetRow(engine, "Image de fond", "##limg", s.loading.image, kImages);
    textRow("Texte", "##ltxt", s.loading.text);
    sliderRow("Durée minimale", "##lmin", &s.loading.minSeconds, 0.0f, 5.0f, "%.1f s");
    ImGui::SeparatorText("Astuces (une par ligne, tirées au hasard)");
    // The list is the stored form and this text is rebuilt from it on each draw, so whatever
    // parseTipLines drops, such as blank lines, is not kept in the settings.
    std::string tips = joinTipLines(s.loading.tips);
    if (multilineField("##tips", tips, 6.0f * fontSize())) s.loading.tips = parseTipLines(tips);
}

void drawCommands(StartupSettings& s) {
    ImGui::TextUnformatted("Onglets de l'écran Paramètres du joueur :");
    WrapRow tabs;
    // The second member of each pair is a pointer to the setting, so the checkbox changes the
    // setting itself and not a copy in the list.
    for (auto [label, on] : {std::pair{"Graphismes", &s.settings.graphics}, std::pair{"Son", &s.settings.audio},
                             std::pair{"Commandes", &s.settings.controls}}) {
        // place is given the width of the item that comes next, so it has to be called right
        // before drawing it.
        tabs.place(WrapRow::checkboxWidth(label));
        ImGui::Checkbox(label, on);
    }
    ImGui::SeparatorText("Commandes du jeu");
    helpText("Chaque commande a un nom utilisé dans les scripts — zv.action(\"sauter\") — et des touches que le "
             "joueur peut changer. Touches : a…z, 0…9, space, enter, shift, ctrl, alt, tab, up/down/left/right, "
             "f1…f12, mouse0/1/2, pad_a/b/x/y, pad_lb/rb/lt/rt, pad_start, pad_ls/rs, pad_up/down/left/right. "
             "Séparez-les par des virgules.");
    int removed = -1;
    const float f = fontSize();
    if (ImGui::BeginTable("##actions", 4, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        // The name, label and delete columns have widths in font sizes; the keys take the space
        // that remains, as their text can be long.
        ImGui::TableSetupColumn("Nom (scripts)", ImGuiTableColumnFlags_WidthFixed, 7.0f * f);
        ImGui::TableSetupColumn("Libellé (joueur)", ImGuiTableColumnFlags_WidthFixed, 9.0f * f);
        ImGui::TableSetupColumn("Touches", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 1.6f * f);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < s.actions.size(); ++i) {
            InputAction& action = s.actions[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            textField("##n", action.name, kFill);
            ImGui::TableSetColumnIndex(1);
            textField("##l", action.label, kFill);
            ImGui::TableSetColumnIndex(2);
            std::string keys = joinKeyList(action.keys);
            // Parsed only on an edit, so merely displaying a command never rewrites its keys.
            if (textField("##k", keys, kFill)) action.keys = parseKeyList(keys);
            ImGui::TableSetColumnIndex(3);
            if (ImGui::SmallButton("✕")) removed = static_cast<int>(i);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Runs after EndTable, once the loop holds no reference into the vector any more.
    if (removed >= 0) s.actions.erase(s.actions.begin() + removed);
    WrapRow row;
    if (row.smallButton("+ Ajouter une commande")) s.actions.push_back({"nouvelle", "Nouvelle commande", {}});
    // Takes just the commands from a fresh set of defaults. The list is replaced as a whole,
    // including commands the user added, while the other settings stay.
    if (row.smallButton("Commandes par défaut")) s.actions = defaultStartupSettings().actions;
}

void drawAppearance(Engine& engine, StartupSettings& s) {
    static const char* const kLayouts[] = {"À gauche", "Au centre", "À droite"};
    rowLabel("Disposition");
    // Combo needs an int to write to. The cast back to a byte loses nothing, because a choice is
    // between 0 and 2.
    int layout = s.style.layout;
    ImGui::SetNextItemWidth(kFill);
    // A stored value past the list keeps its number until another is chosen.
    if (ImGui::Combo("##lay", &layout, kLayouts, 3)) s.style.layout = static_cast<uint8_t>(layout);
    colorRow("Couleur d'accent", "##acc", s.style.accent);
    colorRow("Couleur du texte", "##txtc", s.style.text);
    sliderRow("Assombrir le fond", "##dim", &s.style.dim, 0.0f, 0.9f, "%.2f");
    sliderRow("Taille des boutons", "##bs", &s.style.buttonScale, 0.6f, 1.6f, "%.2f");
    assetRow(engine, "Son de survol", "##hov", s.style.hoverSound, kSounds);
    assetRow(engine, "Son de clic", "##clk", s.style.clickSound, kSounds);
    assetRow(engine, "Police", "##font", s.style.font, kFonts);
    helpText("La police s'applique au prochain lancement d'Zorvan et dans le jeu exporté. Glissez un fichier .ttf "
             "dans la fenêtre pour l'importer.");
}

}  // namespace

// " a, ,space," gives "a" and "space": pieces are cut at commas, spaces at both ends are trimmed
// and empty pieces are dropped. Spaces inside a piece, letter case and duplicates are left as
// typed.
std::vector<std::string> parseKeyList(std::string_view text) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        // The last piece has no comma and runs to the end of the text; start then becomes size +
        // 1, which ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        // The piece is a view into the argument; emplace_back makes the string that the list owns.
        if (!piece.empty()) keys.emplace_back(piece);
        start = end + 1;
    }
    return keys;
}

// Gives "a, space" for the two keys "a" and "space". parseKeyList trims the space after the comma,
// so the text reads back as the same list.
std::string joinKeyList(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (!text.empty()) text += ", ";
        text += key;
    }
    return text;
}

// "A\n\nB" gives "A" and "B". Empty lines are skipped, but nothing is trimmed, so a line holding
// just a space still counts as a tip.
std::vector<std::string> parseTipLines(std::string_view text) {
    std::vector<std::string> tips;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) tips.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tips;
}

// The line feed after the last tip matters: the text is rebuilt from the list on each draw, and
// with a mere separator a line feed typed at the end would be gone from the rebuilt text. "A\n" is
// parsed to "A" and joined to "A\n" again.
std::string joinTipLines(const std::vector<std::string>& tips) {
    std::string text;
    for (const std::string& tip : tips) text += tip + "\n";
    return text;
}

// Serves both menus. pauseMenu decides whether the Resume action is offered and which action a new
// button starts with.
void Editor::drawMenuButtons(std::vector<MenuButton>& buttons, bool pauseMenu) {
    const float f = fontSize();
    // Positions noted while drawing and applied after the loop, because moving or erasing entries
    // there would disturb the button reference in use.
    int raised = -1, removed = -1;
    for (size_t i = 0; i < buttons.size(); ++i) {
        MenuButton& button = buttons[i];
        ImGui::PushID(static_cast<int>(i));
        // A new row for each button, so that its widgets wrap on their own in a narrow window.
        WrapRow row;
        row.place(9.0f * f);
        textField("##l", button.label, 9.0f * f);
        row.place(11.0f * f);
        ImGui::SetNextItemWidth(11.0f * f);
        if (ImGui::BeginCombo("##a", menuActionName(button.action))) {
            for (int a = 0; a < kMenuActionCount; ++a) {
                // Keeps Resume out of the main menu's choices. A button that already stores it
                // still shows its name in the closed combo.
                if (a == static_cast<int>(MenuAction::Resume) && !pauseMenu) continue;
                if (ImGui::Selectable(menuActionName(a), a == static_cast<int>(button.action)))
                    button.action = static_cast<MenuAction>(a);
            }
            ImGui::EndCombo();
        }
        // Both actions use the same target string, as a scene path here and as a function name
        // below. Changing the action leaves the string as it is, and for other actions it is not
        // shown.
        if (button.action == MenuAction::OpenScene) {
            row.place(10.0f * f);
            assetCombo(m_engine, "##t", button.target, kScenes, 10.0f * f);
        } else if (button.action == MenuAction::LuaFunction) {
            row.place(10.0f * f);
            textField("##t", button.target, 10.0f * f);
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("Nom d'une fonction Lua définie dans un script de la scène (ex. : ouvrir_boutique)");
        }
        if (row.smallButton("↑")) raised = static_cast<int>(i);
        if (row.smallButton("✕")) removed = static_cast<int>(i);
        ImGui::PopID();
    }
    // The comparison is with 0, not -1, because the first button has nothing above it. Raising
    // index 2 swaps entries 2 and 1.
    if (raised > 0) std::swap(buttons[static_cast<size_t>(raised)], buttons[static_cast<size_t>(raised) - 1]);
    if (removed >= 0) buttons.erase(buttons.begin() + removed);
    // At the limit the condition stops before SmallButton, so the add button is not drawn at all.
    if (buttons.size() < kMaxButtons && ImGui::SmallButton("+ Ajouter un bouton"))
        buttons.push_back({"Nouveau", pauseMenu ? MenuAction::Resume : MenuAction::PlayFirstLevel, ""});
}

void Editor::drawStartupEditor() {
    placeToolWindow("Démarrage et menus du jeu", 720, 680, 4);
    if (!ImGui::Begin("Démarrage et menus du jeu", &showStartup)) {
        ImGui::End();
        return;
    }
    ProjectSettings& project = m_engine.project;
    StartupSettings& s = project.startup;
    const float f = fontSize();

    {
        // Held in a constant so that the width given to place is measured on the very text that is
        // drawn.
        constexpr const char* kFlow = "logos → introduction → menu → niveau ; pause avec Échap";
        WrapRow row;
        row.place(WrapRow::checkboxWidth("Activer le démarrage du jeu"));
        ImGui::Checkbox("Activer le démarrage du jeu", &s.enabled);
        row.place(ImGui::CalcTextSize(kFlow).x);
        ImGui::TextDisabled("%s", kFlow);
    }
    // Only adds the explanation and the quick start. The function goes on to the tabs, so the
    // settings can be prepared while start-up is disabled.
    if (!s.enabled) {
        helpText("Désactivé : le jeu exporté démarre directement sur la scène de départ. Activez-le pour avoir des "
                 "logos, une introduction, un menu principal, un menu pause et un écran de paramètres, sans écrire "
                 "de code.");
        if (ImGui::Button("Activer avec un menu prêt à l'emploi (Jouer, Paramètres, Crédits, Quitter)")) {
            // The commands are moved out first because the assignment below replaces the whole
            // block. They are put back unless the list was empty, in which case the default
            // commands stay.
            std::vector<InputAction> kept = std::move(s.actions);
            // Assigns through the reference, so s still names the project's block and the rest of
            // this draw shows the new settings.
            s = defaultStartupSettings();
            if (!kept.empty()) s.actions = std::move(kept);
        }
    }
    WrapRow actions;
    // Saving is blocked during play. The disabled scope opens and closes unconditionally, as ImGui
    // requires the two calls to match.
    ImGui::BeginDisabled(m_engine.playing);
    if (actions.button("Enregistrer")) saveProjectWithStatus(*this, m_engine);
    ImGui::EndDisabled();
    ImGui::BeginDisabled(m_engine.playing || !s.enabled);
    if (actions.button("▶ Essayer tout le jeu")) {
        // The null text leaves out the success message; a failed save is still reported, and play
        // starts regardless.
        saveProjectWithStatus(*this, m_engine, nullptr);  // the try plays the settings in memory either way
        m_engine.startPlay(true);
    }
    ImGui::EndDisabled();
    ImGui::Separator();

    // EndTabBar is owed only when BeginTabBar returned true, whereas End is due for the window in
    // either case.
    if (!ImGui::BeginTabBar("##demarrage")) {
        ImGui::End();
        return;
    }
    if (ImGui::BeginTabItem("Logos")) {
        drawLogos(m_engine, s);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Introduction")) {
        drawIntroduction(m_engine, s);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Menu principal")) {
        MainMenuSettings& menu = s.mainMenu;
        ImGui::Checkbox("Menu principal", &menu.enabled);
        // Greys out the rows without clearing them, so switching the menu off and on again keeps
        // its contents.
        ImGui::BeginDisabled(!menu.enabled);
        textRow("Titre", "##titre", menu.title);
        // The hint shows the fallback name only while the title is empty and not being edited, so
        // it never lies under the text cursor.
        if (menu.title.empty() && !ImGui::IsItemActive()) hintOverLastItem("(nom du jeu : " + project.name + ")");
        textRow("Sous-titre", "##sous", menu.subtitle);
        assetRow(m_engine, "Logo (remplace le titre)", "##logo", menu.logo, kImages);
        ImGui::SeparatorText("Fond");
        assetRow(m_engine, "Image de fond", "##fondimg", menu.backgroundImage, kImages);
        assetRow(m_engine, "ou scène 3D vivante", "##fondscene", menu.backgroundScene, kScenes);
        helpText("Sans image ni scène : le premier niveau sert de décor, figé. Une scène de fond tourne vraiment "
                 "(scripts, particules, cinématique en boucle pour une caméra qui se promène).");
        assetRow(m_engine, "Musique", "##musique", menu.music, kSounds);
        textRow("Pied de page", "##pied", menu.footer);
        ImGui::SeparatorText("Boutons");
        drawMenuButtons(menu.buttons, false);
        ImGui::SeparatorText("Jouer");
        assetRow(m_engine, "Premier niveau", "##premier", s.firstLevel, kScenes);
        // An empty first level shows the project's start scene as a hint, indented like the text
        // inside the fields above.
        if (s.firstLevel.empty()) {
            ImGui::SetCursorPosX(11.6f * f);
            ImGui::TextDisabled("(scène de départ : %s)",
                                project.startScene.empty() ? "aucune" : project.startScene.c_str());
        }
        helpText("« Continuer » appelle la fonction Lua on_continue si un script la définit ; sinon il reprend la "
                 "scène enregistrée par zv.save(\"partie\", { scene = zv.scene(), ... }), ou lance le premier "
                 "niveau.");
        ImGui::SeparatorText("Crédits");
        multilineField("##credits", s.credits, 7.0f * f);
        helpText("Une ligne par rôle, par exemple « Programmation — Camille ». Ils défilent avec le bouton Crédits.");
        ImGui::EndDisabled();
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Pause")) {
        PauseMenuSettings& pause = s.pauseMenu;
        ImGui::Checkbox("Menu pause (Échap ou Start pendant la partie)", &pause.enabled);
        ImGui::BeginDisabled(!pause.enabled);
        textRow("Titre", "##ptitre", pause.title);
        ImGui::SeparatorText("Boutons");
        drawMenuButtons(pause.buttons, true);
        ImGui::EndDisabled();
        helpText("Pendant la pause, la physique, les scripts, les animations et les sons d'effets s'arrêtent ; la "
                 "musique continue. Les scripts peuvent aussi mettre en pause : zv.pause(true).");
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Chargement")) {
        drawLoading(m_engine, s);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Paramètres et commandes")) {
        drawCommands(s);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Apparence")) {
        drawAppearance(m_engine, s);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Icône et infos")) {
        textRow("Nom du jeu", "##nom", project.name);
        textRow("Version", "##ver", project.version);
        textRow("Studio", "##studio", project.company);
        assetRow(m_engine, "Icône du .exe", "##icon", project.icon, kIcons);
        // Remembers a single failed path. Choosing another icon makes the test pass again, and so
        // does returning to an earlier path once a different one has failed.
        if (!project.icon.empty() && project.icon != m_startupIconFailed) {
            const rhi::TextureHandle texture = m_engine.assets->getTexture(project.icon, true);
            // 0 covers both failures, no texture and no GUI id for it, so one test below handles
            // them.
            const uint64_t id = texture ? guiTexture(texture) : 0;
            if (id == 0) {
                m_startupIconFailed = project.icon;  // asked again once the path changes, not every frame
            } else {
                // An empty item as wide as the label column: the previews that follow on the same
                // line then start near the widgets.
                ImGui::Dummy({11.0f * f, 1.0f});
                // Previews the icon at three sizes: with a 16 px font they are 96, 32 and 16 px
                // wide, so its legibility when small can be judged here.
                for (const float side : {6.0f, 2.0f, 1.0f}) {
                    ImGui::SameLine();
                    ImGui::Image(reinterpret_cast<ImTextureID>(id), {side * f, side * f});
                }
            }
        }
        helpText("Image carrée (PNG, 256 × 256 conseillé, fond transparent possible). À l'export, elle devient "
                 "l'icône du fichier .exe, de la fenêtre et de la barre des tâches. Le .exe porte le nom du jeu, et "
                 "sa fenêtre aussi.");
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
    ImGui::End();
}

}  // namespace zv
