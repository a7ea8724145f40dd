#pragma once
// The frame loop's callbacks; every body is empty by default.

namespace zv {

class Engine;

class Application {
public:
    virtual ~Application() = default;
    virtual void onStart(Engine&) {}
    virtual void onFixedUpdate(Engine&, float /*dt*/) {}
    virtual void onUpdate(Engine&, float /*dt*/) {}
    virtual void onGui(Engine&) {}
    virtual void onPlay(Engine&) {}
    virtual void onStop(Engine&) {}
    virtual void onShutdown(Engine&) {}
};

// The standalone game's application: its behaviour comes from the systems.
class Player final : public Application {
public:
    ~Player() override = default;
};

}  // namespace zv
