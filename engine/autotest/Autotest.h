#pragma once
// The "--autotest" suite: named checks over sample content, one log line each.

#include <cstdint>

namespace zv {

class Engine;

class Autotest {
public:
    // Runs the checks scheduled for the current frame.
    void update(Engine& engine);
    uint32_t passed = 0;
    uint32_t failures = 0;
    uint32_t skipped = 0;
    bool finished = false;
};

}  // namespace zv
