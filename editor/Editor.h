#pragma once
// The editor shell; in every mode it also hosts the immediate-mode GUI of the game.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Handle.h"
#include "core/Math.h"
#include "ecs/Entity.h"
#include "ecs/Handles.h"
#include "editor/tools/GizmoCore.h"
#include "rhi/vulkan/RhiTypes.h"
#include "ui/UiDocument.h"

struct ImFont;
struct ImFontAtlas;

namespace zv {

class Engine;
struct Material;
struct ParticleEmitterComponent;
struct RenderSettings;
struct DebugLine;
class JobSystem;
struct JobCounter;
struct MenuButton;

// The interface fonts rasterised on a worker while the engine creates the
// device and the renderer; the editor takes the finished atlas.
class GuiFontBuild {
public:
    // For a project naming no menu font: the bold face stands in.
    explicit GuiFontBuild(JobSystem& jobs);
    ~GuiFontBuild();  // waits for the job
    GuiFontBuild(const GuiFontBuild&) = delete;
    GuiFontBuild& operator=(const GuiFontBuild&) = delete;

    struct Result;
    // Waits, then hands the atlas over (once).
    Result take();

private:
    JobSystem& m_jobs;
    std::unique_ptr<JobCounter> m_counter;
    std::unique_ptr<Result> m_result;
};
namespace rhi {
class CommandList;
}

// A terrain's grid as an undo entry holds it (editor/UndoSnapshot.h).
struct UndoTerrainGrid;
struct EditorUndoTerrain {
    uint64_t uid = 0;                             // the terrain entity's
    std::shared_ptr<const UndoTerrainGrid> grid;  // one copy per distinct content, shared between entries
    bool modified = false;                        // the grid differed from its file
};

// Where the entities of a scene text end, as its writer placed them, so that
// a read splits them over the workers without a walk; it stands for the text
// of this size and hash only.
struct SceneTextSplit {
    size_t textSize = 0;
    uint64_t textHash = 0;
    std::vector<uint32_t> ends;  // one past each entity object
    size_t close = 0;          // the entity array's "]"
};

// One entry of the undo and redo stacks: the scene as compact JSON, and the
// grids of its terrains, which the scene text leaves to their files.
struct EditorUndoSnapshot {
    std::string scene;
    std::vector<EditorUndoTerrain> terrains;
    SceneTextSplit split;
    bool empty() const { return scene.empty(); }
};

// What tells cheaply whether the scene still gives the same snapshot.
struct EditorUndoState {
    bool keyed = false;  // no key: only a new snapshot tells
    std::string key;
    std::vector<EditorUndoTerrain> terrains;
};

// A game export running on its own thread, shared with the export window.
struct ExportJob;

// The UI document editor's state, and the open flags of the tool windows
// that the editor has none of; all closed at start.
// What the project window keeps between frames.
struct ProjectWindowState;
// What the script debugger window keeps between frames.
struct ScriptDebuggerState;
struct DialogueEditorState;
struct HierarchyCache;

struct UiEditorState {
    bool open = false;               // the UI document editor
    bool showCollisionLayers = false;
    bool showPhysicsBodies = false;  // bounds and joint anchors over the 3D view
    bool showDialogues = false;
    bool showAchievements = false;
    std::string path;                // asset path of the edited document
    UiDocument document;             // the editor's own copy; the file changes only on save
    bool documentOpen = false;
    bool modified = false;
    std::vector<size_t> selection;   // child indices from the root; empty: the root
    bool hasSelection = false;
    int32_t previewResolution = 0;
    std::string newScreenName = "hud";
    int32_t templateIndex = 1;       // the HUD
    std::vector<std::string> undoStack;  // compact document texts, newest last
    std::vector<std::string> redoStack;
    std::string snapshot;            // the document as last committed to the history
    bool editWasActive = false;
    bool dragging = false;
    bool resizing = false;
    float canvasScale = 1.0f;
    float animationTime = 10.0f;     // past every appear animation
    int32_t dialogueLine = 0;        // the dialogue editor's selected line
    // The document and its compact text when the history last wrote it, so
    // an unchanged frame costs a comparison instead of a serialisation.
    UiDocument checkedDocument;
    std::string checkedText;
    bool checkedValid = false;  // checkedDocument holds checkedText's document
};

class Editor {
public:
    Editor(Engine& engine, bool editorMode);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Starts the GUI frame (every frame, every mode).
    void beginFrame();
    // The GUI captures the mouse or the keyboard (both false while the editor draws nothing).
    bool wantsMouse() const;
    bool wantsKeyboard() const;
    // The editor draws its main menu bar this frame; always true out of editor mode.
    bool guiShown() const;
    // The editor draws its windows this frame: out of play while the UI is
    // visible; in play only once F1 or a newly opened window asks for them.
    bool windowsShown() const;
    // Per-frame editor work and windows.
    void draw();
    // Finishes the GUI frame and records it over the scene.
    void render(rhi::CommandList& commands);
    // Closes the GUI frame without drawing it.
    void endFrame();
    // Empties undo and redo and clears the selection.
    void clearHistory();
    // A game export can be started from here.
    bool canExport() const;
    // Starts a game export of the open project (Ctrl+Shift+E); nothing while one runs.
    void startExport();
    // In the engine's source layout, the packaging script in a console of its own.
    void runPackageScript();

    // Frame work: shortcuts, dropped files, the main menu bar and its play toolbar.
    void handleShortcuts();
    void handleDroppedFiles();
    void drawMainMenu();
    void drawPlayToolbar();
    // Rows other areas add to "Fichier" and to "Créer", drawn in the menu's place for them.
    void drawToolsMenuItems();
    void drawFeatureMenuItems();
    void drawCreateWorldItems();
    void drawCreateFeatureItems();
    // Rows added at the end of the inspector's add popup, for the selected entity.
    void drawAddComponentItems();
    void drawAddFeatureComponentItems();
    // The tool windows whose flags are set (unless `windows` is false), then the
    // physics overlay when it is on.
    void drawToolWindows(bool windows = true);
    // The overlay's bounds query; empty asks the engine's physics. Tests count through it.
    std::function<void(std::vector<DebugLine>&)> physicsBoundsQuery;
    // "IA (cerveau)", "Cible pour l'IA" and "Zone de streaming" for e, each removing its own component.
    void drawAiInspectors(Entity e);
    // The feature components' sections of e, after the inspector's own: UI, then
    // drawReverbJointInspectors, AI and streaming, decal.
    void drawFeatureInspectors(Entity e);
    // Reverb zone, sound options, joint, vehicle, ragdoll, then the character's layer.
    void drawReverbJointInspectors(Entity e);
    // The sound section's "Écouter"; empty plays through the engine's audio. Tests listen through it.
    std::function<void(const std::string& clip, float volume, float pitch)> soundPreview;

    // Viewport picking under the rendered camera, in window pixels; none when nothing is hit.
    Entity pickEntity(float x, float y, bool exact);
    void drawSelectionOverlay();
    void frameSelection();
    // The ground point under the mouse, for placing dropped assets.
    Vec3 viewportPointToWorld();

    // Transform gizmo over the selection; the two queries keep clicks and undo off it.
    void drawGizmo();
    bool gizmoHovered() const;
    bool gizmoInUse() const;

    // Undo and redo by whole-scene snapshots; nothing while playing.
    void pushUndo();
    void trackUndo();
    bool undo();
    bool redo();
    bool restoreSnapshot(const EditorUndoSnapshot& snapshot);
    EditorUndoSnapshot takeSnapshot();
    EditorUndoState undoState();
    // The grids the history and the states hold: a capture shares an equal one.
    std::vector<std::shared_ptr<const UndoTerrainGrid>> knownGrids() const;
    // The known snapshot when the scene still matches it (handed over), a new one otherwise;
    // `now` is the scene's state when the caller has it already.
    EditorUndoSnapshot currentSnapshot(const EditorUndoState* now = nullptr);
    // Keeps the scene as the press finds it, for the release to compare.
    void beginUndoEdit();

    // Entity commands, each recording one undo step before it changes the scene.
    Entity duplicateSelection(Entity e);
    void deleteSelection();
    void saveSelectionAsPrefab(Entity e);
    Entity createMeshEntity(const std::string& name, MeshHandle mesh, Vec3 spawnPoint);
    ParticleEmitterComponent& createParticleEntity(const std::string& name, Vec3 spawnPoint);

    // Windows drawn by draw() while their flags are set.
    void drawHierarchy();
    void drawInspector();
    void drawProjectWindow();
    void drawExportWindow();
    void drawAssetBrowser();
    void drawLuaConsole();
    void drawScriptDebugger();
    // The script system's pause callback: holds a stopped script while the
    // editor draws the debugger and paused frames, until the user resumes.
    void runDebuggerPause();
    void drawRenderSettings();
    void drawStatistics();
    void drawProfiler();
    // The post-effect headers of "Rendu", and a material's water and wind tree
    // (nothing for a terrain's own material).
    void drawSsrSettings(RenderSettings& settings);
    void drawWaterSection(Material& material);
    // "Démarrage et menus du jeu" and the editable button list of one of its menus.
    void drawStartupEditor();
    void drawMenuButtons(std::vector<MenuButton>& buttons, bool pauseMenu);
    // "Succès du jeu", drawn by the tool windows host.
    void drawAchievements();
    void drawMultiplayerPanel();
    // The network section of e; a true *remove (or its close button) removes
    // the component in one undo step and clears the flag.
    void drawNetworkInspector(Entity e, bool* remove);
    // "Terrain": the brush and its settings, the grid, its layers and collisions; removal as above.
    void drawTerrainInspector(Entity e, bool* remove);
    // "Dialogues", drawn by the tool windows host, and "Langues et traductions".
    void drawDialogueEditor();
    void drawTranslations();
    // The cinematic, navigation agent and reflection probe sections of e: a
    // true *remove (or the close button) asks for removal. The cinematic's
    // caller removes it; the other two remove their component in one undo
    // step and clear the flag.
    void drawCinematicInspector(Entity e, bool* remove);
    void drawNavAgentInspector(Entity e, bool* remove);
    void drawReflectionProbeInspector(Entity e, bool* remove);
    // "Navigation des personnages", over the open scene's bake settings.
    void drawNavigationPanel();

    // A GUI texture id for a live texture, cached per handle until the texture
    // is destroyed; 0 for a null or stale handle.
    // The GUI shows the texture's stored values: images for it are read as linear data.
    uint64_t guiTexture(rhi::TextureHandle texture);
    ImFont* titleFont() const;      // 30 px bold
    ImFont* headingFont() const;    // 20 px bold
    ImFont* menuFontLarge() const;  // 64 px menu face
    ImFont* menuFont() const;       // 30 px menu face
    // The GUI runs (there is a device to draw it with).
    bool hasGui() const;
    // The texture picker row over the engine's assets (editor/inspector/PropertyRows.h).
    bool propertyTexture(const char* label, rhi::TextureHandle* texture, bool srgb);
    // The collision layers window, drawn while its flag in UiEditorState is set.
    void drawCollisionLayers();
    // "Interface du jeu": the UI document editor, its save and the scene's UI sections.
    void drawUiEditor();
    bool saveUiDocument();
    void drawUiComponentInspector(Entity e);
    // A collision layer by name (editor/inspector/PhysicsSections.h).
    bool propertyCollisionLayer(const char* label, uint8_t* layer);
    // Another rigid body of the scene than the selection, or none for the world.
    bool propertyBodyEntity(const char* label, Entity* target);

    struct ViewportRect {
        float x = 0, y = 0, width = 0, height = 0;
    };
    ViewportRect viewportRect;     // pixels of the scene's part of the window
    bool viewportValid = false;    // viewportRect is usable this frame: editor mode and larger than 32 x 32
    float dpiScale = 1.0f;         // the window's display scale, 96 dpi = 1
    const bool editorMode;         // the editor's windows exist; else only the game's GUI
    Entity selected = Entity::kNone;
    bool uiVisible = true;         // the editor's windows are drawn (F1 toggles out of play)
    bool windowsInPlay = false;    // the windows are drawn over the game (F1 toggles in play)
    bool showHierarchy = true;
    bool showInspector = true;
    bool showRenderSettings = true;
    bool showStatistics = true;
    bool showAssets = true;
    bool showImGuiDemo = false;
    std::array<float, 120> frameTimes{};  // ring of the last frame times, ms
    uint32_t frameTimeIndex = 0;          // next write in frameTimes
    std::string iniPath;                  // the layout file, editor mode only
    bool platformBackend = false;         // the window's events reach the GUI's windowing back end
    int32_t gizmoMode = 0;                // 0 translate, 1 rotate, 2 scale
    bool gizmoLocal = false;
    bool gizmoSnap = false;
    std::vector<EditorUndoSnapshot> undoStack;
    std::vector<EditorUndoSnapshot> redoStack;
    EditorUndoSnapshot pendingSnapshot;
    bool pendingEdit = false;
    // The scene's snapshot while its key (UndoSnapshot.h) still matches: a
    // press or a command then needs no new text. Empty when not known.
    EditorUndoSnapshot knownSnapshot;
    EditorUndoState knownState;
    EditorUndoState pendingState;  // the scene's at the press
    bool showProfiler = false;
    bool showProject = false;
    bool showStartup = false;
    float previewTime = -1.0f;  // cinematic preview time; negative: none
    bool previewRunning = false;  // the cinematic preview advances previewTime every frame
    std::shared_ptr<ExportJob> exportJob;
    bool showExportWindow = false;
    std::shared_ptr<DialogueEditorState> dialogueEditor;  // made when the window is first drawn
    std::unique_ptr<UiEditorState> uiEditor;
    bool showTranslations = false;
    bool showNavigation = false;
    bool showNavMesh = false;
    bool showMultiplayer = false;
    // Switched by the tools menu.
    bool showScriptDebugger = false;
    bool showLuaConsole = false;
    int32_t selectedGraphState = 0;
    int32_t terrainTool = 0;  // active terrain brush, 0 = none
    float brushRadius = 6.0f;
    float brushStrength = 0.5f;
    float brushHeight = 0.0f;
    int32_t brushLayer = 0;
    std::string decorObject;
    float decorDensity = 0.3f;  // objects per square metre
    bool strokeActive = false;
    std::string consoleInput;
    std::vector<std::string> consoleHistory;
    Entity strokeEntity = Entity::kNone;
    std::vector<float> strokeHeights;
    std::vector<std::array<uint8_t, 4>> strokeSplat;  // four weights per sample
    float decorAccumulator = 0.0f;
    bool decorWarned = false;  // this stroke already logged a broken decor object
    // The decor brush's object maker at a world point; empty loads the prefab or model. Tests hand it odd roots.
    std::function<Entity(const std::string& asset, Vec3 position)> decorSpawn;
    std::string debugFile;
    int32_t debugFrame = 0;
    bool debugFollow = false;
    std::string statusText;
    float statusTime = 0.0f;  // seconds the status text stays shown
    bool statusFailed = false;  // the status reports a failure: drawn in the failure colour
    // A success or a note on the status line, for `seconds`.
    void showStatus(std::string text, float seconds = 4.0f);
    // A failure on the status line, in the failure colour, and the same text in
    // the log at `level` ("ERREUR" unless a warning is enough).
    void showFailure(std::string text, float seconds = 4.0f, bool warningOnly = false);
    // Saves the scene to path and says on the status line how it went.
    bool saveScene(const std::filesystem::path& path);

private:
    struct Gui;
    // Editor-mode overlays; installs the debugger's pause callback.
    void drawFeatureOverlays();
    // The gizmo's camera and the selection's world matrix this frame; false
    // where the gizmo has no place (no selection, captured cursor, terrain brush).
    bool gizmoView(gizmo::Camera& camera, Mat4& world) const;
    gizmo::Options gizmoOptions() const;
    // The hierarchy: one tree row at its depth, the tree and the search results.
    void drawHierarchyNode(Entity e, uint32_t depth);
    void drawHierarchyTree();
    void drawHierarchySearch();
    // The inspector's parts; false when a section ended the window's drawing.
    bool drawComponentSections(Entity e);
    void drawGenericSections(Entity e);
    void drawAddComponentMenu(Entity e);

    std::array<char, 64> m_hierarchyFilter{};  // the search text, kept for the run
    std::vector<std::pair<Entity, uint32_t>> m_hierarchyRows;  // this frame's search rows
    std::shared_ptr<HierarchyCache> m_hierarchy;  // the tree and its rows, made when the tree is first drawn
    std::string m_hierarchyLabel;

    Engine& m_engine;
    std::unique_ptr<Gui> m_gui;
    // The asset browser's file list, re-read when its timer runs out (at first drawing too).
    std::vector<std::filesystem::path> m_assetFiles;
    float m_assetRefresh = 0.0f;
    std::shared_ptr<ScriptDebuggerState> m_scriptDebugger;  // made when the debugger is first drawn
    bool m_pauseInstalled = false;  // the script system calls runDebuggerPause
    uint32_t m_openWindows = ~0u;   // last frame's open windows, one bit each (none new at first)
    std::shared_ptr<ProjectWindowState> m_projectWindow;  // made when the window is first drawn
    gizmo::Drag m_gizmoDrag;
    std::string m_startupIconFailed;  // the icon path that gave no texture, not asked again
};

// The editor's look from the GUI's dark style, sizes times scale, every
// colour through guiColor; one style for the editor and the player.
void applyEditorStyle(float scale);

}  // namespace zv
