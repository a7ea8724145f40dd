// The editor's start of an export over a headless Engine: the packaging
// script of the engine's source layout, and a start while a job runs.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "editor/Editor.h"
#include "editor/export/ExportJob.h"
#include "runtime/EngineTestSupport.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

class ExportStart : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        m_dir = root() / "export_start";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "bin");
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_dir / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_savedPath.c_str(), 1);
        engine().sourceGameName.clear();
        engine().engineRootFolder.clear();
        editor().exportJob.reset();
        editor().showExportWindow = false;
        editor().statusText.clear();
        fs::remove_all(m_dir);
    }
    Editor& editor() { return *engine().editor; }

    fs::path m_dir;
    std::string m_savedPath;
};

TEST_F(ExportStart, TheSourceLayoutStartsThePackagingScriptInstead) {
    const fs::path answer = m_dir / "arguments.txt";
    // The stand-in writes its arguments and its folder, then the file's end mark.
    const fs::path powershell = m_dir / "bin" / "powershell";
    ASSERT_TRUE(writeTextFile(powershell, "#!/bin/sh\n{ printf '%s\\n' \"$@\"; pwd; echo FIN; } > '" +
                                              answer.string() + ".tmp'\n/bin/mv '" + answer.string() + ".tmp' '" +
                                              answer.string() + "'\n"));
    fs::permissions(powershell, fs::perms(0755));
    const fs::path source = m_dir / "source $HOME \"moteur\"";
    fs::create_directories(source);
    engine().sourceGameName = "demo";
    EXPECT_FALSE(editor().canExport());  // a game name alone is not the source layout
    engine().engineRootFolder = source;
    EXPECT_TRUE(editor().canExport());
    engine().project.name = "Mon \"jeu\"";
    fs::remove(root() / "project.zvproject");

    editor().startExport();
    EXPECT_EQ(editor().statusText, "Export lancé (console à part)");
    EXPECT_FALSE(editor().statusFailed);
    EXPECT_FLOAT_EQ(editor().statusTime, 4.0f);
    EXPECT_FALSE(editor().exportJob);
    EXPECT_FALSE(editor().showExportWindow);
    EXPECT_TRUE(fs::exists(root() / "project.zvproject"));  // saved first
    for (int i = 0; i < 2000 && !fs::exists(answer); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(readFileToString(answer), "-NoProfile\n-NoExit\n-ExecutionPolicy\nBypass\n-File\n" +
                                            (source / "tools" / "package.ps1").string() +
                                            "\n-Game\ndemo\n-Name\nMon \"jeu\"\n-Open\n" + source.string() + "\nFIN\n");

    fs::remove(powershell);
    editor().startExport();
    EXPECT_EQ(editor().statusText, "Impossible de lancer l'export");
    EXPECT_TRUE(editor().statusFailed);
    EXPECT_FLOAT_EQ(editor().statusTime, 4.0f);
    EXPECT_FALSE(editor().exportJob);
}

TEST_F(ExportStart, NothingStartsWhileAJobRuns) {
    const auto running = std::make_shared<ExportJob>();
    editor().exportJob = running;
    fs::remove(root() / "project.zvproject");
    editor().startExport();
    EXPECT_EQ(editor().exportJob, running);
    EXPECT_FALSE(editor().showExportWindow);
    EXPECT_FALSE(fs::exists(root() / "project.zvproject"));  // not even saved
    EXPECT_EQ(logged().find("Export de"), std::string::npos);

    // A finished job gives way to the next export, which opens the window.
    running->done = true;
    const std::string name = "zv_export_start_" + std::to_string(::getpid());
    engine().project.name = name;
    editor().startExport();
    ASSERT_TRUE(editor().exportJob);
    editor().exportJob->cancelAndWait();  // the real player need not run here
    EXPECT_NE(editor().exportJob, running);
    EXPECT_TRUE(editor().showExportWindow);
    EXPECT_TRUE(fs::exists(root() / "project.zvproject"));
    const fs::path output = root().parent_path() / "Exports";
    EXPECT_EQ(count(logged(), "Export de « " + name + " » vers " + output.string()), 1u);
    std::error_code ec;
    fs::remove_all(output / name, ec);
    fs::remove(output, ec);  // only when no one else left anything there
}

}  // namespace
}  // namespace zv
