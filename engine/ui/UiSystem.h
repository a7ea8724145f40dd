#pragma once
// Run-time UI documents: screens, HUD and in-world UI.

namespace zv {

class Engine;

class UiSystem {
public:
    explicit UiSystem(Engine& engine) : m_engine(engine) {}
    void update(float dt);
    void draw();
    // At play start: closes all screens and opens the scene's.
    void reset();
    // At play stop: closes every screen, empties the variables.
    void clear();
    // After a game scene load: the new scene's screens replace the old.
    void openSceneScreens();

private:
    Engine& m_engine;
};

}  // namespace zv
