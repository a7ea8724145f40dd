#pragma once
// Self-test runs of the real executable on the generated sample project: a
// private project and executable per test, a user folder of the test's own
// with a player's files in it, and, after every run, the promise that the
// run left the project, the player's files and the sample models as they were.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/Files.h"
#include "program/RunSupport.h"
#include "support/TestData.h"

namespace zv::testing {

// SHA-256 of the shared sample models, as their notes give them.
inline const std::map<std::string, std::string> kSampleModelSums{
    {"CesiumMan.glb", "98132e97a052b51cd74d9912a418de219c1862b4b0739f41c06671fcfb0709c7"},
    {"DamagedHelmet.glb", "2822d55c9e75e3015fb3f7f810e6b9b827284f1c9f838f984cb21ebabc7bbf4d"},
    {"Fox.glb", "35ce55fb4edcf1040b35e6600a13d3057f768b92f6bac6a18fc3f0c9464f1b87"},
};

inline std::string sha256Of(const fs::path& file) {
    FILE* pipe = ::popen(("sha256sum " + quote(file.string()) + " 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    char buffer[65] = {};
    const size_t n = std::fread(buffer, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(buffer, n);
}

// The "AUTOTEST …" lines of a log, without the time and level prefix.
inline std::vector<std::string> autotestLines(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& line : lines(log))
        if (const size_t at = line.find("AUTOTEST "); at != std::string::npos) out.push_back(line.substr(at));
    return out;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first line that starts with `start`, or empty.
inline std::string lineStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
        if (l.starts_with(start)) return l;
    return {};
}

class AutotestRun : public EngineRun {
protected:
    // The player's own files, in the test's real user folder: a run must leave them byte for byte.
    static constexpr const char* kProjectName = "Essai automatique";

    void SetUp() override {
        EngineRun::SetUp();
        m_project = m_dir / "projet";
        const std::string generate = "python3 " + quote((fs::path(ZV_SOURCE_DIR) / "tools" / "make_autotest_project.py").string()) +
                                     " " + quote(m_project.string()) + " --testdata " +
                                     quote(zv::test::testDataLocation().string());
        ASSERT_EQ(std::system(generate.c_str()), 0) << generate;
        // The drop-import files live beside the executable, not in the project.
        fs::rename(m_project / "import_test", m_dir / "import_test");
        m_assets = m_project / "assets";

        m_userFolder = m_dir / "utilisateur";
        const fs::path game = m_userFolder / kProjectName;
        m_playerFiles = {
            {game / "parametres.json", "{\"masterVolume\": 0.25, \"language\": \"de\"}\n"},
            {game / "succes.json", "{\"unlocked\": [\"joueur\"]}\n"},
            {game / "sauvegardes" / "autotest.json", "{\"joueur\": \"à moi\"}\n"},
        };
        for (const auto& [path, bytes] : m_playerFiles) {
            fs::create_directories(path.parent_path());
            ASSERT_TRUE(zv::writeTextFile(path, bytes));
        }

        // Each run gets a network of its own where the system allows it, so
        // that parallel runs may all host the same port; else they take turns.
        static const bool ownNetwork = std::system("unshare -rn true >/dev/null 2>&1") == 0;
        m_ownNetwork = ownNetwork;
        if (m_ownNetwork) {
            const fs::path up = m_dir / "reseau-local.sh";
            zv::writeTextFile(up, "#!/bin/sh\nip link set lo up >/dev/null 2>&1\nexec \"$@\"\n");
            ::chmod(up.c_str(), 0755);
        }
    }

    void TearDown() override {
        if (m_ran) {
            for (const fs::path& scratch : scratchFiles()) {
                if (const auto placed = m_placed.find(scratch); placed != m_placed.end()) {
                    EXPECT_EQ(zv::readFileToString(scratch), placed->second) << "the project's own " << scratch;
                } else {
                    EXPECT_FALSE(fs::exists(fs::symlink_status(scratch))) << "left behind: " << scratch;
                }
            }
            for (const auto& [path, bytes] : m_playerFiles)
                EXPECT_EQ(zv::readFileToString(path), bytes) << "the player's file " << path;
            // The run's own user folder is gone with it.
            for (const std::string& folder : m_temporaryFolders) EXPECT_FALSE(fs::exists(folder)) << folder;
            if (zv::test::testDataPresent()) {
                for (const auto& [name, sum] : kSampleModelSums)
                    if (!m_changedModels.count(name) && fs::exists(m_assets / name)) {
                        EXPECT_EQ(sha256Of(m_assets / name), sum) << name;
                    }
            }
        }
        EngineRun::TearDown();
    }

    // Every file and folder the self-test writes for itself.
    std::vector<fs::path> scratchFiles() const {
        return {m_assets / "autotest_stream.zvscene", m_assets / "autotest_dialogue.zvdialog",
                m_assets / "prefabs" / "_autotest.zvprefab", m_assets / "import" / "boule",
                m_assets / "import" / "caisse", m_dir / "autotest.zvscene"};
    }

    // A scratch file the project holds of its own before the run.
    void placeOwn(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(zv::writeTextFile(path, bytes));
        m_placed[path] = bytes;
    }
    // A sample model the test removes or damages on purpose.
    void changedModel(const std::string& name) { m_changedModels.insert(name); }

    // One headless self-test run on the project; frames 0 runs to the end.
    RunResult autotest(uint32_t frames, std::vector<std::string> extra = {}) {
        // A small back buffer: lavapipe draws every frame on the processor,
        // and no check reads the picture's size.
        std::vector<std::string> args{"--headless", "--autotest", "--project", m_project.string(), "--size", "640x360"};
        if (frames > 0) {
            args.push_back("--frames");
            args.push_back(std::to_string(frames));
        }
        args.insert(args.end(), extra.begin(), extra.end());
        std::string prefix = "XDG_DATA_HOME=" + quote(m_userFolder.string());
        if (m_ownNetwork) prefix += " unshare -rn ./reseau-local.sh";
        m_ran = true;
        int lock = -1;
        if (!m_ownNetwork) {
            lock = ::open((fs::temp_directory_path() / "zorvan-autotest-reseau.lock").c_str(), O_CREAT | O_RDWR, 0666);
            if (lock >= 0) ::flock(lock, LOCK_EX);
        }
        RunResult r = run(args, prefix);
        if (lock >= 0) ::close(lock);
        noteTemporaryFolders(r);
        return r;
    }

    // The user folders a run took for itself, which TearDown expects gone.
    void noteTemporaryFolders(const RunResult& r) {
        const std::string said = "Dossier utilisateur temporaire : ";
        for (const std::string& line : lines(r.log))
            if (const size_t at = line.find(said); at != std::string::npos)
                m_temporaryFolders.push_back(line.substr(at + said.size()));
        EXPECT_FALSE(m_temporaryFolders.empty()) << "the run did not take a user folder of its own";
    }

    fs::path m_project, m_assets, m_userFolder;
    std::map<fs::path, std::string> m_playerFiles;
    std::map<fs::path, std::string> m_placed;
    std::set<std::string> m_changedModels;
    std::vector<std::string> m_temporaryFolders;
    bool m_ownNetwork = false;
    bool m_ran = false;
};

}  // namespace zv::testing
