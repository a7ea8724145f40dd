#pragma once
// One headless Engine per test process, and the log lines it writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/Files.h"
#include "runtime/Engine.h"

namespace zv::test {

class EngineFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (s_engine) return;
        s_root = std::filesystem::temp_directory_path() / ("zv_runtime_" + std::to_string(::getpid()));
        std::filesystem::remove_all(s_root);
        std::filesystem::create_directories(s_root);
        EngineConfig config;
        config.headless = true;
        config.audio = false;
        config.editor = true;
        config.width = s_width;
        config.height = s_height;
        config.assetRoot = s_root;
        config.logFile = (s_root / "runtime.log").string();  // removed with the folder
        s_engine = new Engine(config);
        std::atexit([] { std::filesystem::remove_all(s_root); });
    }
    void SetUp() override {
        engine().world.clear();
        m_logStart = readFileToString(engine().logPath).size();
    }

    static Engine& engine() { return *s_engine; }
    static const std::filesystem::path& root() { return s_root; }
    // What was logged since the test began.
    std::string logged() const { return readFileToString(engine().logPath).substr(m_logStart); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    static inline Engine* s_engine = nullptr;  // lives until the process ends
    static inline uint32_t s_width = 64, s_height = 64;  // the window; a suite may ask for more before it starts
    static inline std::filesystem::path s_root;
    size_t m_logStart = 0;
};

}  // namespace zv::test
