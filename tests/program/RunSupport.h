#pragma once
// Running the real executable from a test: a private copy of it per test, its
// standard output and log file, and the screenshots it writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/Files.h"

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

// How many times slower than a quiet machine this one runs now: runnable
// threads per core, never below 1. The one-minute load lags a load that just
// came, so the threads runnable right now count too. ZV_TEST_SLOWNESS sets a
// floor of its own, for builds that run slower themselves (sanitizers).
inline double machineSlowness() {
    double load = 0;
    int running = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %*f %*f %d", &load, &running) < 1) load = 0;
        std::fclose(f);
    }
    load = std::max(load, double(running));
    const double cores = double(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    double floor = 1;
    if (const char* set = std::getenv("ZV_TEST_SLOWNESS")) floor = std::max(1.0, std::atof(set));
    return std::max(floor, load / cores);
}

// Gives a child process up only once it stops making progress: its progress
// mark (what it wrote so far) has not changed for `stall` seconds, both limits
// stretched by the slowest the machine was seen since the watch began. `cap`
// is the last resort against a child that writes forever without ending.
class ProgressWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double kStallSeconds = 120;
    static constexpr double kCapSeconds = 1800;

    explicit ProgressWatch(double stall = kStallSeconds, double cap = kCapSeconds)
        : m_stall(stall), m_cap(cap), m_start(Clock::now()), m_lastProgress(m_start) {}

    // False once the child is to be given up; call it with its current mark.
    bool keepWaiting(uintmax_t mark) {
        const Clock::time_point now = Clock::now();
        if (mark != m_mark) {
            m_mark = mark;
            m_lastProgress = now;
        }
        if (now >= m_nextLook) {
            m_slowness = std::max(m_slowness, machineSlowness());
            m_nextLook = now + std::chrono::seconds(1);
        }
        const double quiet = seconds(now - m_lastProgress), total = seconds(now - m_start);
        if (quiet >= m_stall * m_slowness) {
            m_why = "no progress for " + std::to_string(int(quiet)) + " s";
            return false;
        }
        if (total >= m_cap * m_slowness) {
            m_why = "still running after " + std::to_string(int(total)) + " s";
            return false;
        }
        return true;
    }
    // Why keepWaiting gave up, with the slowness it allowed for.
    std::string why() const { return m_why + " (machine slowness " + std::to_string(m_slowness) + ")"; }

private:
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    double m_stall, m_cap;
    double m_slowness = 1;
    Clock::time_point m_start, m_lastProgress, m_nextLook{};
    uintmax_t m_mark = 0;
    std::string m_why;
};

// The size of a file, 0 while it is not there: a log's progress mark.
inline uintmax_t sizeOf(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? uintmax_t(st.st_size) : 0;
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output
    std::string log;     // the log file beside the executable
};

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

    // The run is given up (killed, exit code -1, a test failure) only once
    // neither its log nor its standard output has grown for a stall limit.
    RunResult run(const std::vector<std::string>& args, const std::string& prefix = "") {
        std::string cmd = "cd ";
        cmd.append(quote(m_dir.string())).append(" && ").append(prefix).append(" ./zorvan");
        for (const auto& a : args) cmd.append(" ").append(quote(a));
        cmd += " 2>/dev/null";
        RunResult r;
        int out[2];
        if (::pipe(out) != 0) return r;
        const pid_t pid = ::fork();
        if (pid < 0) return r;
        if (pid == 0) {
            // A group of its own, so that giving up ends whatever it started too.
            ::setpgid(0, 0);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        ::close(out[1]);
        const fs::path logFile = m_dir / "Zorvan.log";
        ProgressWatch watch;
        std::array<char, 4096> buffer{};
        bool open = true, killed = false;
        int status = 0;
        for (;;) {
            if (open) {
                pollfd p{out[0], POLLIN, 0};
                if (::poll(&p, 1, 200) > 0) {
                    const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
                    if (n > 0) r.output.append(buffer.data(), size_t(n));
                    else open = false;
                }
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            if (!watch.keepWaiting(sizeOf(logFile) + r.output.size())) {
                ::kill(-pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                killed = true;
                break;
            }
        }
        // What the run wrote before it ended.
        for (ssize_t n; open && (n = ::read(out[0], buffer.data(), buffer.size())) > 0;) r.output.append(buffer.data(), size_t(n));
        ::close(out[0]);
        r.exitCode = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = zv::readFileToString(logFile);
        if (killed) ADD_FAILURE() << "run given up, " << watch.why() << ": " << cmd;
        return r;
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

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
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
