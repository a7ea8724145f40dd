#pragma once
// Running the real executable from a test: a private copy of it per test, its
// standard output and log file, and the screenshots it writes.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/Files.h"
#include "program/ChildWatch.h"

#include <stb_image.h>

namespace zv::testing {

namespace fs = std::filesystem;

inline const fs::path kSample = fs::path(ZV_SOURCE_DIR) / "samples" / "demo";

inline std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A stand-in "zenity" in `bin` that prints `answer` as the chosen file; the
// returned text, put before a command, sets it first on PATH.
inline std::string standInZenity(const fs::path& bin, const std::string& answer) {
    fs::create_directories(bin);
    const fs::path zenity = bin / "zenity";
    zv::writeTextFile(zenity, "#!/bin/sh\nprintf '%s\\n' " + quote(answer) + "\n");
    ::chmod(zenity.c_str(), 0755);
    return "PATH=" + quote(bin.string()) + ":\"$PATH\"";
}

// Each test gets its own copy of the executable, so that parallel runs never
// share the log file that lives beside it.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("zv_run_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path exe = ZORVAN_PATH;
        fs::copy_file(exe, m_dir / "zorvan");
        if (fs::exists(exe.parent_path() / "shaders"))
            fs::copy(exe.parent_path() / "shaders", m_dir / "shaders", fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // One run to its end, given up only once it stops making progress (runWatched).
    RunResult run(const std::vector<std::string>& args, const std::string& prefix = "") {
        std::string cmd = "cd ";
        cmd.append(quote(m_dir.string())).append(" && ").append(prefix).append(" ./zorvan");
        for (const auto& a : args) cmd.append(" ").append(quote(a));
        return runWatched(cmd + " 2>/dev/null", m_dir / "Zorvan.log");
    }

    fs::path m_dir;
};

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Drop the "[   0.123] level " prefix.
        std::string line = text.substr(start, end - start);
        const size_t close = line.find("] ");
        out.push_back(close == std::string::npos ? line : line.substr(close + 2));
        start = end + 1;
    }
    return out;
}

// One text a ZV_TEST_TEXTS run drew, where it first stood (its left and its line's top).
struct DrawnText {
    std::string text;
    int x = -1, y = -1;
};

// A "<kind> x,y : text" line of the drawn-texts hook; false for any other line.
inline bool readTextLine(const std::string& line, const char* kind, DrawnText& d) {
    const size_t at = line.find(kind);
    if (at == std::string::npos) return false;
    int end = 0;
    const std::string format = std::string(kind) + "%d,%d : %n";
    if (std::sscanf(line.c_str() + at, format.c_str(), &d.x, &d.y, &end) != 2 || end == 0) return false;
    d.text = line.substr(at + size_t(end));
    return true;
}

// Every "Texte affiché à x,y : text" line of a run's log, in the order drawn.
inline std::vector<DrawnText> drawnTextLines(const std::string& log) {
    std::vector<DrawnText> out;
    for (const std::string& line : lines(log))
        if (DrawnText d; readTextLine(line, "Texte affiché à ", d)) out.push_back(std::move(d));
    return out;
}

// Each drawn text once, in the order first drawn, at the place it came to
// rest: a window's first frames may still move its rows ("Texte déplacé à").
inline std::vector<DrawnText> settledTextLines(const std::string& log) {
    std::vector<DrawnText> out = drawnTextLines(log);
    std::map<std::string, size_t> index;
    for (size_t i = 0; i < out.size(); ++i) index.try_emplace(out[i].text, i);
    for (const std::string& line : lines(log)) {
        DrawnText d;
        if (!readTextLine(line, "Texte déplacé à ", d)) continue;
        if (const auto it = index.find(d.text); it != index.end()) out[it->second] = std::move(d);
    }
    return out;
}

// How a drawn text is matched: exactly; as its start (statuses cut at a window's
// edge); or as a menu row's label, which its shortcut may follow after two spaces.
enum class TextMatch { Whole, Prefix, Label };

// Where a text stands at or below `minY` once its window has settled; (-1, -1) when never drawn.
inline std::pair<int, int> textAt(const std::string& log, const std::string& text, TextMatch match = TextMatch::Whole,
                                  int minY = INT_MIN) {
    for (const DrawnText& d : settledTextLines(log)) {
        if (d.y < minY) continue;
        const bool hit = match == TextMatch::Whole    ? d.text == text
                         : match == TextMatch::Prefix ? d.text.starts_with(text)
                                                      : d.text == text || d.text.starts_with(text + "  ");
        if (hit) return {d.x, d.y};
    }
    return {-1, -1};
}

// Each distinct drawn text with the place it came to rest.
inline std::map<std::string, std::pair<int, int>> drawnTexts(const std::string& log) {
    std::map<std::string, std::pair<int, int>> out;
    for (const DrawnText& d : settledTextLines(log)) out.try_emplace(d.text, d.x, d.y);
    return out;
}

// Layout-file lines folding the editor's windows into the bottom right corner,
// out of the way of what a test reads (zorvan_editor.ini beside the executable).
inline std::string foldedWindows(std::initializer_list<const char*> windows) {
    std::string layout;
    for (const char* window : windows) layout += std::string("[Window][") + window + "]\nPos=1380,860\nSize=200,30\nCollapsed=1\n";
    return layout;
}

// Width and height from a PNG's header chunk.
inline std::pair<uint32_t, uint32_t> pngSize(const fs::path& path) {
    const std::string bytes = zv::readFileToString(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// A screenshot of one run, as RGB bytes; ok once the run ended well and the
// picture decoded.
struct Shot {
    RunResult run;
    std::vector<unsigned char> rgb;
    int w = 0, h = 0;
    bool ok = false;

    void load(const fs::path& file) {
        int channels = 0;
        stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
        if (!pixels) return;
        rgb.assign(pixels, pixels + size_t(w) * size_t(h) * 3);
        stbi_image_free(pixels);
        ok = run.exitCode == 0;
    }
    std::array<int, 3> at(int px, int py) const {
        const unsigned char* p = rgb.data() + (size_t(py) * size_t(w) + size_t(px)) * 3;
        return {p[0], p[1], p[2]};
    }
};

// The files of a run's "Capture enregistrée" lines, in the order they were written.
inline std::vector<fs::path> capturesOf(const std::string& log) {
    const std::string mark = "Capture enregistrée : ";
    std::vector<fs::path> out;
    for (const std::string& line : lines(log))
        if (line.find(mark) != std::string::npos) out.emplace_back(line.substr(line.find(mark) + mark.size()));
    return out;
}

// Mean difference of two pictures of one size, per channel level.
inline float meanDifference(const Shot& a, const Shot& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return float(sum / double(a.rgb.size()));
}

inline float luma(const Shot& s, int px, int py) {
    const std::array<int, 3> p = s.at(px, py);
    return 0.2126f * float(p[0]) + 0.7152f * float(p[1]) + 0.0722f * float(p[2]);
}

}  // namespace zv::testing
