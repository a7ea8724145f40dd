#pragma once
// Run-time UI documents: screens, HUD and in-world UI.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "ui/UiDocument.h"
#include "ui/UiText.h"

struct ImDrawList;
struct ImFont;

namespace zv {

class World;

// This frame's input as the widgets read it: keys and pad buttons that went
// down, the left stick, the GUI's pointer.
struct UiInput {
    bool up = false, down = false, left = false, right = false, tab = false, enter = false, space = false;
    uint16_t padPressed = 0;  // gamepad buttons that went down (standard layout bits)
    float stickX = 0, stickY = 0;  // left stick, -1..1, y positive upward
    UiVec2 mouse;
    UiVec2 mouseDelta;
    bool clicked = false;    // the left button went down this frame
    bool mouseDown = false;  // the left button is held
    bool cursorLocked = false;
    // The editor's own windows take the pointer: no widget is hovered or clicked.
    bool pointerBlocked = false;
};

// What the screens need of the engine around them; the Engine wires each.
// Every member may stay empty: the UI then does without that service.
struct UiServices {
    // The file of an asset path; empty when the path is refused.
    std::function<std::filesystem::path(const std::string&)> resolvePath;
    // Broadcasts a script event to every instance and then the global function.
    std::function<void(const std::string& event, const std::vector<nlohmann::json>& args)> broadcast;
    // Calls a Lua function with the screen's path; false when there is none.
    std::function<bool(const std::string& function, const std::string& screen)> callFunction;
    std::function<void(const std::string& scenePath)> loadScene;
    std::function<void(bool paused)> setPaused;
    std::function<void()> openSettings;
    std::function<void()> goToMainMenu;
    std::function<void()> quit;
    std::function<bool()> playing;
    std::function<bool()> menuShown;
    std::function<float()> uiScale;
    std::function<std::string(const std::string&)> translate;
    // An image for drawing: its GUI texture id and pixel size; id 0 when none.
    struct Image {
        uint64_t id = 0;
        uint32_t width = 1, height = 1;
    };
    std::function<Image(const std::string& path)> image;
    // The editor's scene viewport in GUI coordinates; false: the main viewport.
    std::function<bool(UiRect&)> viewportRect;
    struct Fonts {
        ImFont* menu = nullptr;
        ImFont* title = nullptr;
    };
    std::function<Fonts()> fonts;
    // The camera for world-anchored documents at that aspect ratio.
    std::function<bool(float aspect, Vec3& position, Mat4& viewProjection)> camera;
    // This frame's input; without it widgets take none.
    std::function<UiInput()> input;
    // A sound in the interface group; the project's click sound for widgets without their own.
    std::function<void(const std::string& path)> playSound;
    std::function<std::string()> clickSound;
};

class UiSystem {
public:
    struct Screen {
        std::string path;
        UiDocument doc;
        float time = 0;
        int32_t focus = -1;
    };

    UiSystem(World& world, UiServices services);
    ~UiSystem();

    // What tells one version of a file from the next.
    struct FileStamp {
        uintmax_t size = 0;
        std::filesystem::file_time_type time;
        bool operator==(const FileStamp&) const = default;
    };

    // The cached document, read on first use. A missing file warns once until
    // it appears; a refused one is said once and not read again until its
    // size or write time changes (callers ask every frame).
    std::shared_ptr<UiDocument> loadDocument(const std::string& path);
    UiDocument* document(const std::string& path);
    bool open(const std::string& path);
    void close(const std::string& path);
    void closeAll();
    bool isOpen(const std::string& path) const;
    bool closeTopOnEscape();
    bool anyCursorScreen() const;
    bool anyPausingScreen() const;
    // At play start: closes all screens and opens the scene's.
    void reset();
    // After a game scene load: the new scene's screens replace the old.
    void openSceneScreens();
    // After a scene load that shows none of its screens: the previous scene's close.
    void closeSceneScreens();
    // At play stop: closes every screen, empties the variables and the cache.
    void clear();
    // Reads the file again into the cache and every screen showing it; false,
    // and the previous document kept, when it cannot be read.
    bool reload(const std::string& path);
    void notify(const std::string& screen, const UiNode& node, const char* event, float value);
    void runAction(Screen& screen, const std::string& action);
    void setVar(const std::string& name, const nlohmann::json& value);
    const nlohmann::json* var(const std::string& name) const;
    double number(const std::string& name, double fallback) const;

    void update(float dt);
    void draw();

    // Widget input.
    struct WidgetEntry {
        UiNode* node;
        Screen* screen;
    };
    // Appends the node and its descendants that are visible buttons, sliders or
    // checkboxes; an invisible node hides its whole subtree.
    static void collectWidgets(UiNode& node, Screen& screen, std::vector<WidgetEntry>& list);
    // A click or a confirm on the widget: sound, then toggle, click event and action.
    void activate(Screen& screen, UiNode& node);
    // Clamped, snapped to the step, clamped again; "change" only when the value moves.
    void setSliderValue(Screen& screen, UiNode& node, float value);

    void drawNode(ImDrawList* dl, UiNode& node, float scale, float alpha, float time, const UiVars* vars);
    void drawBox(ImDrawList* dl, const UiNode& node, const UiRect& rect, float scale, float alpha, const Vec4& fill);
    void drawImage(ImDrawList* dl, const UiNode& node, const UiRect& rect, float scale, float alpha);
    void drawText(ImDrawList* dl, const UiNode& node, const UiRect& rect, float scale, float alpha,
                  const std::string& text);
    UiNode* drawPreview(ImDrawList* dl, UiDocument& doc, const UiRect& rect, float time, const UiNode* selected);
    void drawWorldUi();

    const std::vector<std::unique_ptr<Screen>>& openScreens() const { return screens; }
    const UiVars& variables() const { return vars; }
    // The rectangle screens are laid out in this frame.
    UiRect targetRect() const;

    bool pointerOverWidget = false;
    // Elements drawn since this frame's draw began, the editor's preview included.
    int32_t drawnElements = 0;
    bool stickLatch = false;

private:
    void sortScreens();
    void handleInput(float dt, const UiRect& target);
    double currentValue(const UiNode& node) const;
    void openComponentScreens();
    float screenScale(const UiDocument& doc, const UiRect& target) const;

    World& m_world;
    UiServices m_services;
    std::vector<std::unique_ptr<Screen>> screens;
    std::map<std::string, std::shared_ptr<UiDocument>> documents;
    UiVars vars;
    std::vector<std::string> closeQueue;
    std::vector<std::string> sceneScreens;
    std::set<std::string> m_reportedMissing;  // warned once until the file appears
    std::map<std::string, FileStamp> m_refused;  // refused, said once, until the file changes
    // The hovered widget's tooltip, shown once it has been under the pointer for a while.
    std::string m_tooltip;
    const UiNode* m_tooltipNode = nullptr;
    float m_tooltipTime = 0;
    UiVec2 m_pointer;
    void drawTooltip(ImDrawList* dl, const UiRect& target);
    uint64_t m_screensEpoch = 0;              // moves when screens or their documents are destroyed
    std::vector<WidgetEntry> m_widgets;       // reused by each frame's input
};

}  // namespace zv
