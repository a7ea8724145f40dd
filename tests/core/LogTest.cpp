#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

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
    closeLog();
    testing::internal::CaptureStdout();
    log(LogLevel::Info, "après fermeture");
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_FALSE(fs::exists(second));
    const std::string text = readFileToString(first);
    const std::regex lines(
        "\\[ +\\d+\\.\\d{3}\\] info  Zorvan 0\\.6\\.1 — démarrage\n"
        "\\[ +\\d+\\.\\d{3}\\] warn  accolades \\{\\} sans argument restent telles quelles\n"
        "\\[ +\\d+\\.\\d{3}\\] ERREUR a\\x00b\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
    EXPECT_EQ(text.find("après fermeture"), std::string::npos);
    EXPECT_NE(console.find("après fermeture"), std::string::npos);
    // Eight characters, three decimals: "[   0.004]".
    EXPECT_EQ(text.find(']'), 9u);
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
