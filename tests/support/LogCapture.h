#pragma once
// Every test process logs into a file of its own; a capture reads back what
// was written after it was made, so a case can look for the lines it caused.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"

namespace zv::test {

inline const std::filesystem::path& logPath() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / ("zv_test_" + std::to_string(::getpid()) + ".log");
        openLog(p.string().c_str());
        return p;
    }();
    return path;
}

class LogCapture {
public:
    LogCapture() : m_start(std::filesystem::file_size(logPath())) {}
    std::string text() const {
        const std::string all = readFileToString(logPath());
        return all.size() > m_start ? all.substr(m_start) : std::string();
    }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    size_t count(const std::string& needle) const {
        const std::string t = text();
        size_t n = 0;
        for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
        return n;
    }
    // Lines from the validation layer, or errors of any kind.
    std::vector<std::string> problems() const {
        std::vector<std::string> lines;
        const std::string t = text();
        size_t pos = 0;
        while (pos < t.size()) {
            size_t end = t.find('\n', pos);
            if (end == std::string::npos) end = t.size();
            const std::string line = t.substr(pos, end - pos);
            if (line.find("[Vulkan]") != std::string::npos || line.find("ERREUR") != std::string::npos)
                lines.push_back(line);
            pos = end + 1;
        }
        return lines;
    }

private:
    uintmax_t m_start;
};

}  // namespace zv::test
