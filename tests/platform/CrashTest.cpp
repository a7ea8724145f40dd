/*
 * Runs a helper program that crashes in a chosen way, then checks what the crash handler left: a
 * report in the crash folder, closing lines in the log and a copy on standard error. The fixture
 * gives each test a temporary folder. A child begun with start has to go through finish, which
 * waits for it, tells how it ended and closes its pipe. Reports are read only after that, since
 * the handler works until the process dies. Expected texts are exact French strings, so a change
 * of wording in the handler has to be made here as well.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Files.h"
#include "platform/CrashHandler.h"

// POSIX leaves it to the program to declare this variable; start copies its pointers into the
// child's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// What start hands to finish. It has no destructor, so a child that never reaches finish stays
// unreaped and its pipe stays open. After finish only the pid still means something, as a number
// to look for in report names.
struct Child {
    pid_t pid = -1;
    // With nobody draining it, the pipe fills up and a child that logs a lot blocks in its write.
    // The "logheld" mode depends on this to get a thread stuck inside the logger.
    int stdoutRead = -1;  // kept open and never read
};

class CrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "zv-crash-XXXXXX").string();
        m_tmp = mkdtemp(pattern.data());
    }
    void TearDown() override {
        // With an error code, a failed clean-up is ignored instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_tmp, ec);
    }

    // `env` entries ("NAME=value") come before, and so win over, the test's own environment.
    Child start(const std::string& mode, const fs::path& folder, const fs::path& log,
                const std::vector<std::string>& env = {}) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // Named after the mode alone: two children of the same mode in one test write to the same
        // file.
        const std::string err = (m_tmp / ("stderr-" + mode)).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child's current folder is the test's own, so a report written to a relative path
        // would land where reports(m_tmp) can see it. The change comes before the program is
        // executed, so ZV_CRASH_CHILD needs to be an absolute path.
        posix_spawn_file_actions_addchdir_np(&actions, m_tmp.c_str());
        // argv keeps bare pointers into these strings, so they need names that live until
        // posix_spawn has returned.
        const std::string folderText = folder.string(), logText = log.string();
        char* argv[] = {const_cast<char*>(ZV_CRASH_CHILD), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(folderText.c_str()), const_cast<char*>(logText.c_str()), nullptr};
        // Holds borrowed pointers only and must end with a null one. A lookup takes the first
        // match, which is why the order of the two loops matters.
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        Child child;
        // The ASSERT macros work only in functions returning void; here a failed spawn is recorded
        // and the function carries on.
        EXPECT_EQ(posix_spawn(&child.pid, ZV_CRASH_CHILD, &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copy of the write end as standard output. The read end goes to the
        // caller through the Child.
        close(fds[1]);
        child.stdoutRead = fds[0];
        return child;
    }

    // The signal that ended the child, 0 when it exited, -1 when it hung.
    static int finish(const Child& child) {
        int status = 0;
        // 2000 polls 10 ms apart give the child about 20 seconds before it counts as hung.
        for (int i = 0; i < 2000; ++i) {
            if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
                close(child.stdoutRead);
                // Every normal exit gives 0, whatever its code: a child that returned 2 for bad
                // arguments looks the same as one that returned 0.
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // SIGKILL cannot be caught, so the blocking waitpid below is sure to end, even if the
        // child is stuck in its own crash handler.
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
        close(child.stdoutRead);
        return -1;
    }

    // Gives only lines closed by a newline: "a\nb" yields just "a", so a line cut short by the
    // crash is left out.
    static std::vector<std::string> lines(const fs::path& file) {
        std::vector<std::string> out;
        std::string text = zv::readFileToString(file), line;
        for (char c : text) {
            if (c == '\n') out.push_back(std::exchange(line, {}));
            else line += c;
        }
        return out;
    }

    // A folder that does not exist gives an empty list, not an exception. The order of the entries
    // is unspecified, so a test with several reports has to match them by name.
    static std::vector<fs::path> reports(const fs::path& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename().string().rfind("plantage-", 0) == 0) out.push_back(e.path());
        return out;
    }

    // A log line's text, after "[    time] " and the level's word.
    static std::string textOf(const std::string& line) {
        // The time prefix takes 11 characters. "ERREUR " takes 7 more and the other level words
        // are taken as 6 wide; the min keeps substr from throwing when less than that is left.
        if (line.size() < 11) return {};
        const std::string rest = line.substr(11);
        return rest.rfind("ERREUR ", 0) == 0 ? rest.substr(7) : rest.substr(std::min<size_t>(6, rest.size()));
    }

    // Index of the first log line whose text starts with `text`.
    static size_t findLine(const std::vector<std::string>& log, const std::string& text) {
        for (size_t i = 0; i < log.size(); ++i)
            if (textOf(log[i]).rfind(text, 0) == 0) return i;
        // The log's size means "not found", so callers must compare with it before they use the
        // index.
        return log.size();
    }

    fs::path m_tmp;
};

// Two children crash side by side into a folder that does not exist yet, nor does its parent: the
// handler has to create both levels and keep the two reports apart.
TEST_F(CrashTest, SignalLeavesReportsAndTheLogsLastLines) {
    const fs::path folder = m_tmp / "user" / "plantages";
    const Child a = start("segv", folder, m_tmp / "a.log");
    const Child b = start("segv", folder, m_tmp / "b.log");  // most likely in the same second
    ASSERT_EQ(finish(a), SIGSEGV);
    ASSERT_EQ(finish(b), SIGSEGV);

    const std::vector<fs::path> found = reports(folder);
    ASSERT_EQ(found.size(), 2u);
    for (const Child& c : {a, b}) {
        // Date and time may be equal for both children, so the pid at the end is what tells their
        // reports apart.
        const std::regex name("plantage-[0-9]{8}-[0-9]{6}-" + std::to_string(c.pid) + "\\.txt");
        const fs::path* report = nullptr;
        for (const fs::path& p : found)
            if (std::regex_match(p.filename().string(), name)) report = &p;
        ASSERT_NE(report, nullptr) << c.pid;
        EXPECT_EQ(fs::status(*report).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        const std::string text = zv::readFileToString(*report);
        EXPECT_EQ(text.rfind("Rapport de plantage de Jeu d'essai — ", 0), 0u) << text;
        // zvCrashNow writes to address 16, hence 0x10. Code 1 is what Linux gives for an address
        // with no mapping.
        EXPECT_NE(text.find("Signal : 11 (SIGSEGV, code 1)\nAdresse : 0x0000000000000010\n"), std::string::npos) << text;
        // Frame 0 has to be the crashing function itself, with none of the handler's own frames
        // above it.
        EXPECT_NE(text.find("\n  #0  zvCrashNow (+0x"), std::string::npos) << text;
    }

    const std::vector<std::string> log = lines(m_tmp / "a.log");
    const size_t at = findLine(log, "Plantage (signal SIGSEGV, adresse 0x0000000000000010) — rapport : écrit");
    // Guards the two lines after the crash line, which are indexed below.
    ASSERT_LT(at + 2, log.size()) << zv::readFileToString(m_tmp / "a.log");
    EXPECT_LT(findLine(log, "Gestionnaire installé"), at);
    EXPECT_EQ(log[at].substr(0, 1), "[");
    // Also pins the prefix width that textOf counts on: the level word begins at index 11.
    EXPECT_EQ(log[at].substr(10, 8), " ERREUR ");
    EXPECT_EQ(textOf(log[at + 1]), "Pile d'appels :");
    EXPECT_EQ(textOf(log[at + 2]).substr(0, 16), "  #0  zvCrashNow");
    // The crash line, the heading and 40 frames make 42.
    EXPECT_LE(log.size() - at, 42u);  // at most 40 frames
    EXPECT_NE(zv::readFileToString(m_tmp / "stderr-segv").find("rapport : écrit"), std::string::npos);
}

// A crash report's stack lines ("  #N ...") after its "Pile d'appels :" line.
size_t stackLines(const std::vector<std::string>& lines) {
    size_t n = 0;
    // Both marks have to be in the line, but not at its start, so this counts frames in reports
    // and in logs, where a time prefix comes first.
    for (const std::string& l : lines) n += l.find("  #") != std::string::npos && l.find(" (+0x") != std::string::npos;
    return n;
}

// descend(100) leaves 101 frames of its own, well past the limit, so exactly 40 have to come out,
// numbered 0 to 39.
TEST_F(CrashTest, DeepStackIsCutAtFortyFramesAndReadableAfterTheNextStart) {
    const fs::path folder = m_tmp / "plantages", log = m_tmp / "d.log";
    ASSERT_EQ(finish(start("deep", folder, log)), SIGSEGV);
    const std::vector<fs::path> found = reports(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(stackLines(lines(found[0])), 40u) << zv::readFileToString(found[0]);
    EXPECT_EQ(stackLines(lines(log)), 40u) << zv::readFileToString(log);
    // Written from the signal: mangled, as demangling would allocate there.
    EXPECT_NE(zv::readFileToString(found[0]).find("_ZN10crashprobe7descendEi"), std::string::npos);

    // The next start makes the report and the crashed run's log readable.
    ASSERT_EQ(finish(start("start", folder, log)), 0);
    // The same path is read again: the next start rewrites the report in place.
    const std::string report = zv::readFileToString(found[0]);
    EXPECT_NE(report.find("  #1  crashprobe::descend(int) (+0x"), std::string::npos) << report;
    EXPECT_EQ(report.find("_ZN10crashprobe"), std::string::npos) << report;
    const std::string previous = zv::readFileToString(m_tmp / "d.precedent.log");
    EXPECT_NE(previous.find("crashprobe::descend(int) (+0x"), std::string::npos) << previous;
    EXPECT_NE(previous.find("Plantage (signal SIGSEGV"), std::string::npos) << previous;
    // Only a valid mangled name is replaced; "_Zxx" does not demangle and "/a_Z" merely ends like
    // one, so both stay as they are.
    EXPECT_EQ(zv::demangleCrashText("  #3  _ZN2zv6Engine3runEv (+0x1F) _Zxx /a_Z"), "  #3  zv::Engine::run() (+0x1F) _Zxx /a_Z");
}

TEST_F(CrashTest, SignalSentByAnotherProcessNamesItsSender) {
    const fs::path folder = m_tmp / "plantages", log = m_tmp / "w.log";
    const Child c = start("wait", folder, log);
    // Waits up to a minute for the log to say that the handler is in place. A signal sent earlier
    // would end the child without a report.
    for (int i = 0; i < 6000 && zv::readFileToString(log).find("Gestionnaire installé") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(kill(c.pid, SIGSEGV), 0);
    ASSERT_EQ(finish(c), SIGSEGV);
    const std::string me = std::to_string(getpid());
    const std::vector<fs::path> found = reports(folder);
    ASSERT_EQ(found.size(), 1u);
    const std::string report = zv::readFileToString(found[0]);
    // Code 0 marks a signal sent with kill. It then carries the sender's pid and user and no fault
    // address, so the report must not show one.
    EXPECT_NE(report.find("Signal : 11 (SIGSEGV, code 0)\nEnvoyé par le processus " + me + " (utilisateur "),
              std::string::npos) << report;
    EXPECT_EQ(report.find("Adresse"), std::string::npos) << report;
    const std::vector<std::string> logLines = lines(log);
    EXPECT_LT(findLine(logLines, "Plantage (signal SIGSEGV envoyé par le processus " + me + ") — rapport : écrit"),
              logLines.size()) << zv::readFileToString(log);
}

TEST_F(CrashTest, PlayersMessageNamesTheLogAndItsNextName) {
    // A stand-in for the dialog tool that writes down what it was asked to show.
    fs::create_directories(m_tmp / "bin");
    const fs::path tool = m_tmp / "bin" / "zenity", shown = m_tmp / "shown.txt";
    // Writes one argument per line. printf is built into the shell, so the script runs even with a
    // PATH that holds nothing but this folder.
    zv::writeTextFile(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ZV_SHOWN\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    const Child c = start("dialog", m_tmp / "plantages", m_tmp / "jeu.log",
                          {"PATH=" + (m_tmp / "bin").string(), "DISPLAY=:99", "ZV_SHOWN=" + shown.string()});
    ASSERT_EQ(finish(c), SIGSEGV);
    // Read as soon as the child is dead, so the handler has to have waited for the dialog tool to
    // finish.
    const std::string text = zv::readFileToString(shown);
    EXPECT_NE(text.find("--text=Jeu d'essai a rencontré un problème et doit se fermer."), std::string::npos) << text;
    EXPECT_NE(text.find("Envoyez-le aux développeurs avec le fichier jeu.log (renommé jeu.precedent.log au prochain "
                        "lancement), merci !"),
              std::string::npos) << text;
}

TEST_F(CrashTest, UncaughtExceptionIsReported) {
    const fs::path folder = m_tmp / "plantages";
    const Child c = start("throw", folder, m_tmp / "t.log");
    // An uncaught exception ends in std::terminate and abort, so the child dies of SIGABRT, while
    // report and log name the exception.
    ASSERT_EQ(finish(c), SIGABRT);
    const std::vector<fs::path> found = reports(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(zv::readFileToString(found[0]).find("Exception C++ non interceptée : panne voulue\n"), std::string::npos);
    const std::vector<std::string> log = lines(m_tmp / "t.log");
    const size_t at = findLine(log, "Plantage (exception C++ non interceptée : panne voulue) — rapport : écrit");
    ASSERT_LT(at + 1, log.size()) << zv::readFileToString(m_tmp / "t.log");
    EXPECT_EQ(textOf(log[at + 1]), "Pile d'appels :");
}

TEST_F(CrashTest, CrashWhileTheLoggerIsBusyDoesNotHang) {
    const fs::path folder = m_tmp / "plantages";
    const Child c = start("logheld", folder, m_tmp / "h.log");
    // A handler that waited for the logger's lock would never end the process, and finish would
    // give -1 after its 20 seconds.
    ASSERT_EQ(finish(c), SIGSEGV);
    EXPECT_EQ(reports(folder).size(), 1u);
    const std::vector<std::string> log = lines(m_tmp / "h.log");
    const size_t at = findLine(log, "Plantage (signal SIGSEGV");
    ASSERT_LT(at + 2, log.size());
    EXPECT_EQ(textOf(log[at + 1]), "Pile d'appels :");
}

TEST_F(CrashTest, NoUsableFolderWritesNoReport) {
    zv::writeTextFile(m_tmp / "a-file", "x");
    // One folder is empty; the other lies below a regular file, so it cannot be created.
    const fs::path folders[] = {fs::path(), m_tmp / "a-file" / "plantages"};
    for (const fs::path& folder : folders) {
        // Both rounds use the same log name. The check on "warned" holds only because each start
        // begins a fresh log; otherwise the first round's warning would be found again in the
        // second.
        const Child c = start("segv", folder, m_tmp / "n.log");
        ASSERT_EQ(finish(c), SIGSEGV);
        EXPECT_TRUE(reports(m_tmp).empty()) << "nothing in the current folder";
        const std::vector<std::string> log = lines(m_tmp / "n.log");
        EXPECT_LT(findLine(log, "Plantage (signal SIGSEGV, adresse 0x0000000000000010) — rapport : impossible"), log.size());
        const bool warned = findLine(log, "Aucun dossier utilisateur connu") < log.size();
        EXPECT_EQ(warned, folder.empty());
    }
}

}  // namespace
