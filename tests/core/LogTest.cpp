#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(Log, LevelNames) {
    EXPECT_STREQ(logLevelName(LogLevel::Trace), "trace");
    EXPECT_STREQ(logLevelName(LogLevel::Info), "info ");
    EXPECT_STREQ(logLevelName(LogLevel::Warn), "warn ");
    EXPECT_STREQ(logLevelName(LogLevel::Error), "ERREUR");
    EXPECT_STREQ(logLevelName(LogLevel::Fatal), "FATAL");
    EXPECT_STREQ(logLevelName(static_cast<LogLevel>(9)), "?");
}

// The logger is process-wide and opens its file once, so the whole file
// lifecycle is one test.
TEST(Log, FileLinesFirstFileKeptAndConsoleAfterClose) {
    const fs::path dir = fs::temp_directory_path() / ("zv_log_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path first = dir / "Zorvan.log", second = dir / "autre.log";

    openLog(first.c_str());
    log(LogLevel::Info, "Zorvan {} — démarrage", "0.6.1");
    openLog(second.c_str());  // must neither reopen nor truncate
    log(LogLevel::Warn, "accolades {} sans argument restent telles quelles");
    log(LogLevel::Error, std::string_view("a\0b", 3));
    // A dropped file's name or a script's text cannot add a line of its own or drive a terminal.
    log(LogLevel::Info, "Importé : x.obj\n[   1.000] info  Export terminé : faux");
    log(LogLevel::Info, "cr\rtab\tesc\x1b[31mdel\x7f\\n reste");
    closeLog();
    testing::internal::CaptureStdout();
    log(LogLevel::Info, "après fermeture");
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(fs::exists(second));
    const std::string text = readFileToString(first);
    const std::regex lines(
        "\\[ +\\d+\\.\\d{3}\\] info  Zorvan 0\\.6\\.1 — démarrage\n"
        "\\[ +\\d+\\.\\d{3}\\] warn  accolades \\{\\} sans argument restent telles quelles\n"
        "\\[ +\\d+\\.\\d{3}\\] ERREUR a\\\\x00b\n"
        "\\[ +\\d+\\.\\d{3}\\] info  Importé : x\\.obj\\\\n\\[   1\\.000\\] info  Export terminé : faux\n"
        "\\[ +\\d+\\.\\d{3}\\] info  cr\\\\rtab\tesc\\\\x1b\\[31mdel\\\\x7f\\\\n reste\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
    EXPECT_EQ(text.find("après fermeture"), std::string::npos);
    EXPECT_NE(console.find("après fermeture"), std::string::npos);
    // Eight characters, three decimals: "[   0.004]".
    EXPECT_EQ(text.find(']'), 9u);
    fs::remove_all(dir);
}

// A crashed run's log survives the next start as its previous copy, and an
// engine that finds the log held by another one writes a numbered log.
TEST(Log, PreviousRunIsKeptAndALogInUseIsLeftAlone) {
    const fs::path dir = fs::temp_directory_path() / ("zv_logkeep_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path main = dir / "Zorvan.log", previous = dir / "Zorvan.precedent.log", second = dir / "Zorvan-2.log";
    EXPECT_EQ(previousLogPath(main.string()), previous.string());
    writeTextFile(main, "lignes du plantage\n");

    openLog(main.c_str());
    EXPECT_EQ(logFilePath(), main.string());
    log(LogLevel::Info, "deuxième lancement");
    closeLog();
    EXPECT_EQ(logFilePath(), "");
    EXPECT_EQ(readFileToString(previous), "lignes du plantage\n");
    const std::string secondRun = readFileToString(main);
    EXPECT_NE(secondRun.find("deuxième lancement"), std::string::npos);
    EXPECT_EQ(secondRun.find("plantage"), std::string::npos);

    // Another engine holds the log: its lines and the previous copy stay as they are.
    const int holder = ::open(main.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    openLog(main.c_str());
    EXPECT_EQ(logFilePath(), second.string());
    log(LogLevel::Info, "lancement voisin");
    closeLog();
    ::close(holder);
    EXPECT_EQ(readFileToString(main), secondRun);
    EXPECT_EQ(readFileToString(previous), "lignes du plantage\n");
    EXPECT_NE(readFileToString(second).find("lancement voisin"), std::string::npos);
    fs::remove_all(dir);
}

TEST(Log, WarningsAlsoGoToStandardErrorWhenItIsAnotherStream) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log(LogLevel::Info, "ligne d'information");
    log(LogLevel::Warn, "ligne d'avertissement {}", 2);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("info  ligne d'information"), std::string::npos);
    EXPECT_NE(out.find("warn  ligne d'avertissement 2"), std::string::npos);
    EXPECT_EQ(err, "ligne d'avertissement 2\n");  // the bare text, no time or level
}

}  // namespace
}  // namespace zv
