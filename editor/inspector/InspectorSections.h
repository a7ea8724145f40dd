#pragma once
// The inspector's component sections in the order the window draws them,
// and what they share with it. A section's drawer draws its collapsing header
// and rows; the window removes the component when the drawer says so. A
// component whose section has no drawer yet is shown as a generic JSON
// section, so every component stays visible and removable.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.h"
#include "ecs/Entity.h"

namespace zv {

class AssetManager;
class Editor;
class Engine;
class World;
struct AnimState;
struct AnimStateMachine;
namespace serial {
struct ComponentCodec;
}

enum class SectionResult {
    Keep,       // drawn, nothing else to do
    Remove,     // its close button was clicked: one undo step, then the component goes
    EndWindow,  // the entity was replaced: nothing more is drawn this frame
};

struct InspectorSection {
    std::string component;  // registry name of the component shown; empty for a group of them
    bool removable = true;  // its generic stand-in has a close button
    bool endsPreview = false;  // removing it stops the cinematic preview
    // Called while the entity has the component; empty until the section exists.
    std::function<SectionResult(Editor&, Engine&, Entity)> draw;
};

// The sections in drawing order; drawers are filled in where they are built.
std::vector<InspectorSection>& inspectorSections();

// The section of a registry name, or null.
const InspectorSection* findInspectorSection(std::string_view component);

// The registry entry of a name, or null.
const serial::ComponentCodec* findCodec(std::string_view component);
// The entry is drawn by Editor::drawFeatureInspectors (its name compared byte
// for byte), so the generic section leaves it out.
bool hasFeatureInspector(const serial::ComponentCodec& entry);

// A generic section's text: the entry's JSON of the entity's component, one
// space per level, UTF-8 kept (bytes that are not UTF-8 as U+FFFD); "null"
// when the entry writes nothing.
std::string componentJson(const serial::ComponentCodec& codec, World& world, Entity e);

// The rule of the transform, rigid body and collision sections: an edit made
// while playing drops the entity's physics body, which the next step builds
// again from the edited values.
void rebuildBodyAfterEdit(World& world, Entity e, bool playing);

// The transform, model and animation sections.
SectionResult drawTransformSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawModelSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawAnimationSection(Editor& editor, Engine& engine, Entity e);
// The rotation row's angles in degrees (pitch X, yaw Y, roll Z) and back: a
// normalised quaternion, the identity when it has no length.
Vec3 rotationToDegrees(Quat q);
Quat rotationFromDegrees(Vec3 degrees);

// "États d'animation", drawn after the animation section.
SectionResult drawAnimStateMachineSection(Editor& editor, Engine& engine, Entity e);
// "Couches, IK, événements", hidden while the animator has no model.
SectionResult drawAnimatorLayersSection(Editor& editor, Engine& engine, Entity e);
// "(n'importe lequel)" below 0, the state's name, "?" past the list.
std::string stateLabel(const std::vector<AnimState>& states, int32_t index);
// Removes state k: transitions from or to it go, indices above it move down,
// the entry with them unless it is 0; the playing state gone, current is -1.
void removeGraphState(AnimStateMachine& m, int32_t k);
// "Réseau (multijoueur)", through Editor::drawNetworkInspector.
SectionResult drawNetworkSection(Editor& editor, Engine& engine, Entity e);
// "Cinématique" (removed by the window, which ends the preview), "Agent de
// navigation" and "Sonde de reflets".
SectionResult drawCinematicSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawNavAgentSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawReflectionProbeSection(Editor& editor, Engine& engine, Entity e);
// A row whose combo offers none (clears the name) and then the names.
bool propertyNameCombo(const char* label, std::string& value, const std::vector<std::string>& names,
                       const char* none);


// "Source sonore", "Script (Lua)" and "Préfabriqué".
SectionResult drawAudioSourceSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawScriptSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawPrefabSection(Editor& editor, Engine& engine, Entity e);
// The file a path read from the scene names, for the editor to write or hand
// to the desktop: a relative path ending in that exact extension and staying
// inside the asset root; empty for anything else.
std::filesystem::path sceneAssetFile(const AssetManager& assets, const std::string& path, std::string_view extension);
// Asset paths of the files whose name ends in one of the extensions, compared
// byte for byte (".WAV" is not ".wav"), in the listing's order.
std::vector<std::string> assetFilesEndingIn(const AssetManager& assets, const std::vector<std::string_view>& extensions);
// "Nouveau script…": a new file in the asset root's "scripts" folder named
// after the entity (bytes other than ASCII letters and digits as "_", empty as
// "script"; "_2", "_3"… while a name is taken), created exclusively and
// holding the new-script template. The asset path, or the one that failed
// with ok false.
struct NewScript {
    bool ok = false;
    std::string assetPath;
    std::filesystem::path file;
};
NewScript createScriptFile(const AssetManager& assets, const std::string& entityName);

}  // namespace zv
