#pragma once
// The rows other areas add to the main menu and to the inspector's add
// popup, as tables so that tests can run them without drawing.

#include <span>

#include "core/FlyCamera.h"
#include "editor/panels/MainMenu.h"

namespace zv {

class World;

// Where the ready-made objects of "Créer" appear: 4 m ahead of the fly camera.
Vec3 createItemsSpawnPoint(const FlyCamera& camera);

// "Créer" rows after "Sol statique", in two groups, run with a context whose
// spawn point is createItemsSpawnPoint.
std::span<const MenuItem> createWorldItems();
std::span<const MenuItem> createFeatureItems();
// "Fichier" rows toggling the tool windows.
std::span<const MenuItem> toolsMenuItems();
std::span<const MenuItem> featureMenuItems();

// One row of the inspector's add popup: offered while `present` is false.
struct AddComponentItem {
    const char* label;
    bool (*present)(const World& world, Entity e);
    void (*add)(MenuContext& context, Entity e);
};
std::span<const AddComponentItem> addComponentItems();
std::span<const AddComponentItem> addFeatureComponentItems();

// Offers the rows for e in order; the chosen one takes an undo step and adds
// its component. True when one was chosen.
bool runAddComponentItems(std::span<const AddComponentItem> items, MenuContext& context, Entity e, MenuDrawer& drawer);

}  // namespace zv
