#pragma once
// A script system over a World and a private asset folder, with the player's
// folder beside it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>
#include <unistd.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/World.h"
#include "models/ModelTestSupport.h"
#include "physics/Physics.h"
#include "script/ScriptSystem.h"
#include "support/LogCapture.h"

namespace zv::test {

namespace fs = std::filesystem;

// Ends the test program, naming the case, should a call never return: a
// hostile chunk that the budget misses fails the suite instead of hanging it.
// Only a safety net, far beyond any run time the budget allows.
class HangGuard {
public:
    explicit HangGuard(std::string what)
        : m_thread([this, what = std::move(what)] {
              std::unique_lock lock(m_mutex);
              if (m_wake.wait_for(lock, kPatience, [this] { return m_done; })) return;
              std::fprintf(stderr, "Appel bloqué depuis %d s : %s\n", static_cast<int>(kPatience.count()), what.c_str());
              std::_Exit(1);
          }) {}
    ~HangGuard() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    static constexpr std::chrono::seconds kPatience{60};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        logPath();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("zv_script_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "assets" / "scripts");
        fs::create_directories(m_dir / "user");
        assets = std::make_unique<AssetManager>(std::make_unique<RecordingResources>(), m_dir / "assets");
    }
    void TearDown() override {
        scripts.reset();
        fs::remove_all(m_dir);
    }

    void start(ScriptLimits limits = {}) {
        ScriptContext context{
            .world = world,
            .assets = *assets,
            .contacts = &contacts,
            .userFolder = [this] { return m_dir / "user"; },
            .limits = limits,
        };
        if (configure) configure(context);
        scripts = std::make_unique<ScriptSystem>(std::move(context));
    }
    // Set before start(): fills in the engine services a test needs.
    std::function<void(ScriptContext&)> configure;
    void write(const std::string& assetPath, const std::string& text) {
        ASSERT_TRUE(writeTextFile(m_dir / "assets" / assetPath, text));
    }
    Entity scripted(const std::string& name, const std::string& path) {
        const Entity e = world.create(name);
        world.add<ScriptComponent>(e).path = path;
        return e;
    }
    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) scripts->update(dt);
    }
    // A global of the state, through tostring.
    std::string global(const char* name) {
        lua_State* L = scripts->state();
        lua_getglobal(L, name);
        const std::string out = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return out;
    }
    // The value of a field of an entity's script environment, through tostring.
    std::string scriptVar(Entity e, const char* name) {
        lua_State* L = scripts->state();
        lua_rawgeti(L, LUA_REGISTRYINDEX, scripts->instances().at(e).envRef);
        lua_getfield(L, -1, name);
        const std::string out = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 3);
        return out;
    }
    bool failed(Entity e) const { return scripts->instances().at(e).failed; }
    fs::path saves() const { return m_dir / "user" / "sauvegardes"; }
    fs::path assetDir() const { return m_dir / "assets"; }

    World world;
    std::unique_ptr<AssetManager> assets;
    std::vector<ContactEvent> contacts;
    std::unique_ptr<ScriptSystem> scripts;

private:
    fs::path m_dir;
};

}  // namespace zv::test
