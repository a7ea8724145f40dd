/*
 * Tests the desktop helpers against the real system: running and launching programs, file dialogs,
 * the icon and launcher beside an executable, and crash report names. Programs are real shell
 * commands working in temporary folders, and the dialog tools are replaced by scripts on PATH that
 * write down their arguments. PATH and the adoption of orphans belong to the whole process, so
 * tests that change them put them back for the tests that follow. Polling loops have generous
 * upper limits and stop as soon as the awaited thing happens.
 */
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Files.h"
#include "platform/CrashHandler.h"
#include "platform/ExecutableIcon.h"
#include "platform/FileDialog.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace zv {
namespace {

// Owns a fresh folder and deletes it with its contents at the end of the scope. A copy would
// delete the same folder, so it is held in place and never passed by value.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zv-desktop-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // A destructor must not throw, so errors while deleting are dropped.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The loops below poll files that may not exist yet and count on getting an empty string for them.
std::string read(const fs::path& p) { return readFileToString(p); }

void writeScript(const fs::path& p, const std::string& body) {
    writeTextFile(p, "#!/bin/sh\n" + body);
    // The system refuses to execute a script without the execute permission.
    fs::permissions(p, fs::perms::owner_all);
}

TEST(Process, ExitCodesTimeOutAndMissingPrograms) {
    // The program's own exit code comes through unchanged. The value -1 stands for everything else
    // tested here: a program not found by path or on PATH, an empty command, a missing working
    // folder and a time-out.
    EXPECT_EQ(runProcessAndWait({"sh", "-c", "exit 3"}, {}, 5000), 3);
    EXPECT_EQ(runProcessAndWait({"true"}, {}, 5000), 0);
    EXPECT_EQ(runProcessAndWait({"/no/such/program"}, {}, 5000), -1);
    EXPECT_EQ(runProcessAndWait({"no-such-program-zv"}, {}, 5000), -1);
    EXPECT_EQ(runProcessAndWait({}, {}, 5000), -1);
    EXPECT_EQ(runProcessAndWait({"true"}, "/no/such/folder", 5000), -1);

    TempFolder tmp;
    const fs::path marker = tmp.path / "still-running";
    // Runs past the time-out: ended, so the marker is never written.
    EXPECT_EQ(runProcessAndWait({"sh", "-c", "sleep 2; touch \"$0\"", marker.string()}, {}, 100), -1);
    // The script would write its marker 2 seconds after its start. With the 100 ms time-out before
    // it, this wait ends at about 2.4 seconds, late enough to catch a script that survived.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_FALSE(fs::exists(marker));
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    TempFolder tmp;
    const fs::path out = tmp.path / "args.txt";
    // If a shell came between caller and program, it would run the touch commands or expand the
    // star; the files looked for below would then appear.
    const std::string hostile = "a b; touch pwned $(touch pwned2) `touch pwned3` \"q\" 'x' *";
    // With sh -c, the first argument after the script is $0, here the output file, and the next is
    // $1. The pwd line shows that the working folder was applied too.
    ASSERT_EQ(runProcessAndWait({"sh", "-c", "printf '%s\\n' \"$1\" > \"$0\"; pwd >> \"$0\"", out.string(), hostile},
                                tmp.path, 5000),
              0);
    // The temporary folder's path may go through a symbolic link, so the resolved form is
    // compared.
    EXPECT_EQ(read(out), hostile + "\n" + fs::canonical(tmp.path).string() + "\n");
    EXPECT_FALSE(fs::exists(tmp.path / "pwned"));
    EXPECT_FALSE(fs::exists(tmp.path / "pwned2"));
    EXPECT_FALSE(fs::exists(tmp.path / "pwned3"));
}

// A program the engine waits for (the export's test start) does not outlive
// an engine killed outright: the caller here is a forked copy of the test,
// killed with SIGKILL while it waits; this process adopts the orphans.
TEST(Process, AWaitedProgramDiesWithItsKilledCaller) {
    // Orphaned descendants are now handed to this process and not to init, which is what lets
    // waitpid below work on a grandchild.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempFolder tmp;
    const fs::path pidFile = tmp.path / "pid";
    const pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // The pid is written under another name and then moved, so the reader never sees a
        // half-written file. exec turns the shell into sleep under the same pid, so the number
        // stays right.
        runProcessAndWait({"sh", "-c", "echo $$ > pid.tmp && mv pid.tmp pid && exec sleep 600"}, tmp.path, -1);
        // Leaves the forked copy without running the test program's exit handlers a second time.
        _exit(0);
    }
    std::string text;
    for (int i = 0; i < 6000 && text.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = read(pidFile);
    }
    ASSERT_FALSE(text.empty()) << "the program never started";
    const pid_t program = std::stoi(text);
    ASSERT_EQ(kill(caller, SIGKILL), 0);
    // Has to come before waiting for the program: until the caller is dead, the program is not
    // this process's child, and waitpid would fail at once.
    ASSERT_EQ(waitpid(caller, nullptr, 0), caller);
    // Adopted by this process. The signal is sent as the caller dies; the
    // minute only keeps a program that outlives it from holding the test.
    int status = 0;
    pid_t reaped = 0;
    for (int i = 0; i < 6000 && reaped == 0; ++i) {
        reaped = waitpid(program, &status, WNOHANG);
        if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running after the minute: it is ended and reaped here, before the assertion below
    // leaves the test.
    if (reaped == 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    ASSERT_EQ(reaped, program) << "the program outlived its caller";
    ASSERT_TRUE(WIFSIGNALED(status));
    // Shows that the program was killed, not that its sleep ended by itself.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Process, LaunchReturnsAtOnce) {
    TempFolder tmp;
    const fs::path marker = tmp.path / "done";
    // The program waits for a file made only once the launch has returned: a
    // launch that waited for it would see it give up ("tard") after a minute.
    ASSERT_TRUE(launchProcess({"sh", "-c",
                               "i=0; while [ ! -e go ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done; "
                               "if [ -e go ]; then pwd > done; else echo tard > done; fi"},
                              tmp.path));
    // Cannot be there yet, whatever the timing, as "go" is only made further down.
    EXPECT_FALSE(fs::exists(marker));
    // A program that cannot be started is reported by the launch itself, although the launch does
    // not wait for programs that do start.
    EXPECT_FALSE(launchProcess({"no-such-program-zv"}));
    std::ofstream(tmp.path / "go").close();
    for (int i = 0; i < 3000 && read(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read(marker), fs::canonical(tmp.path).string() + "\n");
}

// Fake dialog programs on PATH record how they were called.
class FakeDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* p = std::getenv("PATH")) m_oldPath = p;
        setenv("PATH", (m_bin.path.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    // An unset PATH is removed again rather than left as an empty one, which is why the old value
    // is optional.
    void TearDown() override { m_oldPath ? setenv("PATH", m_oldPath->c_str(), 1) : unsetenv("PATH"); }
    // Writes a tool that logs its arguments, prints the answer and exits with the code. Each call
    // overwrites the log, so only the latest one can be read. The answer goes between single
    // quotes and must not contain any.
    void install(const std::string& name, const std::string& answer, int code = 0) {
        writeScript(m_bin.path / name, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + log().string() +
                                           "\"\nprintf '%s\\n' '" + answer + "'\nexit " + std::to_string(code) + "\n");
    }
    fs::path log() const { return m_bin.path / "calls.txt"; }

    TempFolder m_bin;
    std::optional<std::string> m_oldPath;
};

TEST_F(FakeDialogs, ZenityOpenAndSave) {
    install("zenity", "/tmp/é/chosen.png");
    // The filter is a list of label and pattern pairs parted by bars. Semicolons between patterns
    // become spaces, "*.*" becomes "*", and the start folder gets a closing slash so that zenity
    // opens inside it.
    EXPECT_EQ(openFileDialog("Images|*.png;*.jpg|Tous les fichiers|*.*", "/tmp/start"), fs::path("/tmp/é/chosen.png"));
    EXPECT_EQ(read(log()),
              "--file-selection\n--title=Ouvrir\n--filename=/tmp/start/\n--file-filter=Images | *.png *.jpg\n"
              "--file-filter=Tous les fichiers | *\n");
    // Null arguments give the all-files filter and leave the start folder out.
    EXPECT_EQ(openFileDialog(nullptr, nullptr), fs::path("/tmp/é/chosen.png"));
    EXPECT_EQ(read(log()), "--file-selection\n--title=Ouvrir\n--file-filter=Tous les fichiers | *\n");

    install("zenity", "/tmp/scene");
    // The extension is added only to a name without one: "scene" becomes "scene.zvscene", while
    // "scene.bak" below stays. It may be given with or without its dot.
    EXPECT_EQ(saveFileDialog("Scènes|*.zvscene", ".zvscene", ""), fs::path("/tmp/scene.zvscene"));
    EXPECT_NE(read(log()).find("--save\n--confirm-overwrite\n"), std::string::npos);
    install("zenity", "/tmp/scene.bak");
    EXPECT_EQ(saveFileDialog(nullptr, "zvscene", nullptr), fs::path("/tmp/scene.bak"));
}

TEST_F(FakeDialogs, CancelGivesEmptyAndKeepsTheFolder) {
    const fs::path before = fs::current_path();
    // Exit code 1 with no answer is how the tool reports a cancelled dialog.
    install("zenity", "", 1);
    EXPECT_TRUE(openFileDialog(nullptr, nullptr).empty());
    EXPECT_TRUE(saveFileDialog(nullptr, "txt", nullptr).empty());
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(FakeDialogs, KdialogWhenNoZenity) {
    // Only the stand-ins: the machine's own zenity would be found first.
    setenv("PATH", m_bin.path.c_str(), 1);
    install("kdialog", "/tmp/a.lua");
    EXPECT_EQ(openFileDialog("Scripts|*.lua", nullptr), fs::path("/tmp/a.lua"));
    // kdialog wants the start folder as a fixed argument, "." when there is none, and the patterns
    // before the label, the reverse of the order passed in.
    EXPECT_EQ(read(log()), "--getopenfilename\n.\n*.lua|Scripts\n");
}

TEST(FileDialog, NoDialogProgramGivesEmpty) {
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    TempFolder empty;
    setenv("PATH", empty.path.c_str(), 1);
    EXPECT_TRUE(openFileDialog(nullptr, nullptr).empty());
    setenv("PATH", old.c_str(), 1);
}

TEST(ExecutableIcon, IconFileAndLauncherBesideTheExecutable) {
    TempFolder tmp;
    // The space and the dollar sign test the quoting in the launcher file.
    const fs::path exe = tmp.path / "Mon jeu$1";
    writeTextFile(exe, "binary");
    EXPECT_FALSE(replaceExecutableIcon(exe, {}));
    EXPECT_FALSE(replaceExecutableIcon(tmp.path / "missing", {{16, {1, 2, 3}}}));
    // The one entry is the executable: neither failed call left a file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);

    // Both images begin with the PNG signature and differ in their last byte, which shows which
    // one was written.
    const std::vector<uint8_t> png32 = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 32};
    const std::vector<uint8_t> png256 = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0};
    // The largest PNG is chosen wherever it stands in the list, and the bitmap is passed over.
    ASSERT_TRUE(replaceExecutableIcon(exe, {{16, {'B', 'M'}}, {256, png256}, {32, png32}}));
    EXPECT_EQ(readFileBytes(tmp.path / "Mon jeu$1.png"), png256);
    // The file holds two backslashes before the dollar sign: the desktop entry format first undoes
    // string escapes and then the quoting of Exec. Name, Path and Icon keep the plain text.
    EXPECT_EQ(read(tmp.path / "Mon jeu$1.desktop"),
              "[Desktop Entry]\nType=Application\nName=Mon jeu$1\nExec=\"" + tmp.path.string() +
                  "/Mon jeu\\\\$1\"\nPath=" + tmp.path.string() + "\nIcon=" + tmp.path.string() +
                  "/Mon jeu$1.png\nTerminal=false\n");

    // Bitmaps only: one icon file with all of them, 256 written as 0.
    ASSERT_TRUE(replaceExecutableIcon(exe, {{16, {1, 2}}, {256, {3}}}));
    // A missing file turns into an empty list, which fails the comparison below and does not
    // throw.
    const std::vector<uint8_t> ico = readFileBytes(tmp.path / "Mon jeu$1.ico").value_or(std::vector<uint8_t>{});
    // Six header bytes with the count of 2, then 16 bytes per image. The first image's data starts
    // at 6 + 2 * 16 = 38; it is 2 bytes long, so the second starts at 40.
    const std::vector<uint8_t> expected = {0, 0, 1, 0, 2, 0,                                   //
                                           16, 16, 0, 0, 1, 0, 32, 0, 2, 0, 0, 0, 38, 0, 0, 0,  //
                                           0, 0, 0, 0, 1, 0, 32, 0, 1, 0, 0, 0, 40, 0, 0, 0,    //
                                           1, 2, 3};
    EXPECT_EQ(ico, expected);
}

TEST(CrashReport, FileNamePadsEveryField) {
    // 2024-03-07 09:05:03 and 1999-12-31 23:59:59, seconds since the epoch.
    EXPECT_EQ(crashReportFileName(1709802303, 42), "plantage-20240307-090503-42.txt");
    // The fields are in UTC, so the result does not depend on the machine's time zone. The process
    // number is not padded.
    EXPECT_EQ(crashReportFileName(946684799, 123456), "plantage-19991231-235959-123456.txt");
    // The leap day of 2000, a century year that does have one.
    EXPECT_EQ(crashReportFileName(951782400, 7), "plantage-20000229-000000-7.txt");
}

}  // namespace
}  // namespace zv
