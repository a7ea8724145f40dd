#pragma once
// The main menu bar's menus as tables of items, so that what each item shows,
// allows and does can be read and run without drawing it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class Editor;
class Engine;
struct ParticleEmitterComponent;

// What the items of one frame's menus read and act on.
struct MenuContext {
    Editor& editor;
    Engine& engine;
    Vec3 spawnPoint;            // where "Créer" places new entities: 5 m ahead of the fly camera
    std::string initialFolder;  // every file dialog starts in the asset root (UTF-8)
};
// The context as of now: the spawn point from the fly camera, the asset root.
MenuContext makeMenuContext(Editor& editor, Engine& engine);

struct MenuItem {
    enum class Kind : uint8_t {
        Command,    // a clickable row
        Separator,  // a line
        Heading,    // a line with the label in it
        Hook,       // rows another area draws: action runs in the item's place
        Submenu,    // a nested menu of `children`
    };
    Kind kind = Kind::Command;
    const char* label = "";
    const char* shortcut = nullptr;                  // shown at the right; the menu reads no keys
    bool (*enabled)(const MenuContext&) = nullptr;   // null: always
    bool (*checked)(const MenuContext&) = nullptr;   // null: no check mark
    void (*action)(MenuContext&, const MenuItem&) = nullptr;
    int32_t param = 0;                               // what the action needs beyond the label (a mesh index)
    bool (*shown)(const MenuContext&) = nullptr;     // null: always shown
    std::span<const MenuItem> children = {};
};

struct Menu {
    const char* title;
    std::span<const MenuItem> items;
};

// "Fichier", "Édition", "Créer", "Affichage", "Rendu", in bar order.
std::span<const Menu> mainMenus();
// The menu of that title, or an empty one.
std::span<const MenuItem> menuItems(std::string_view title);

// Puts a menu's rows on screen: the GUI's drawer, or a test's.
class MenuDrawer {
public:
    // True when the row was chosen this frame.
    virtual bool item(const MenuItem& item, bool enabled, bool checked) = 0;
    virtual void separator(const MenuItem& item) = 0;  // a line, or the heading's text
    virtual bool beginSubmenu(const MenuItem& item) = 0;
    virtual void endSubmenu() = 0;

protected:
    ~MenuDrawer() = default;
};

// Walks the items in order. Each rule is read just before its own row is
// drawn and a chosen row acts at once, so a row further down already sees
// what an earlier one did in the same frame.
void runMenu(std::span<const MenuItem> items, MenuContext& context, MenuDrawer& drawer);

// The emitter values of "Feu", "Fumée" and "Étincelles" over the defaults;
// false (and nothing changed) for another name.
bool applyParticlePreset(std::string_view name, ParticleEmitterComponent& emitter);

// "Importer un modèle…" once a file was chosen, and a dropped model: the file
// is made an asset (copied with the side files it names unless it lies in the
// assets already), then placed at the spawn point and selected. A file that
// is no model, cannot be copied or does not load only sets the status line,
// and a copy that does not load is taken back.
Entity importModelFile(MenuContext& context, const std::filesystem::path& file);

// "Retour à l'accueil" is offered when the editor executable lies beside the
// running one, unless the running one is the player.
std::filesystem::path homeExecutable();
bool homeItemShown();

}  // namespace zv
