#pragma once
// What the dialogue box and the achievement toasts reach of the engine around
// them: scripts to tell, the player's settings, translations and the GUI host.
// The Engine wires each; an empty one means the service is absent.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct ImFont;

namespace zv {

struct GameplayHost {
    // A script event on every instance that defines it, then the global function.
    std::function<void(const std::string& event, const std::vector<nlohmann::json>& args)> broadcast;
    std::function<std::string(const std::string& key)> translate;
    std::function<float()> uiScale;
    std::function<float()> subtitleScale;
    // Whether a GUI is drawn at all (none on a server or without a device).
    std::function<bool()> hasGui;
    std::function<void(ImFont*& menu, ImFont*& title)> fonts;
    // The editor's scene view in GUI coordinates; false: the GUI's main viewport.
    std::function<bool(float& x, float& y, float& w, float& h)> viewportRect;

    std::string tr(const std::string& key) const { return translate ? translate(key) : key; }
    void tell(const std::string& event, const std::vector<nlohmann::json>& args) const {
        if (broadcast) broadcast(event, args);
    }
    // A GUI host that draws, with a current GUI context.
    bool guiShown() const;
    float scaleSetting() const { return uiScale ? uiScale() : 1.0f; }
    // (x, y, w, h) of the area to draw in; needs a current GUI context.
    void area(float& x, float& y, float& w, float& h) const;
    // The menu font and the title font (the menu font when there is none); null: the GUI's own.
    void fontPair(ImFont*& menu, ImFont*& title) const;
};

}  // namespace zv
