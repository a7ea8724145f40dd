// Checks and skips as the log file shows them: the three words in seven
// columns, the level of each, an empty detail ending the line in one space,
// and the counters the exit code is read from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "autotest/Autotest.h"
#include "core/Files.h"
#include "core/Log.h"

namespace zv {
namespace {

// The last line of the log file, without its time.
std::string lastLine(const std::filesystem::path& file) {
    std::string text = readFileToString(file);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const std::string line = text.substr(text.rfind('\n') + 1);
    const size_t close = line.find("] ");
    return close == std::string::npos ? line : line.substr(close + 2);
}

TEST(AutotestRecorder, EachCallLogsItsLineAndCountsOnce) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("zv_autotest_recorder_" + std::to_string(::getpid()) + ".log");
    openLog(file.c_str());
    ASSERT_EQ(logFilePath(), file.string());

    enum Kind { Check, Skip };
    struct Call {
        Kind kind;
        const char* name;
        bool ok;
        const char* detail;  // or the reason of a skip
        const char* line;
        uint32_t passed, failed, skipped;  // after the call
    };
    const Call calls[] = {
        {Check, "glTF : CesiumMan", true, "", "info  AUTOTEST OK     glTF : CesiumMan ", 1, 0, 0},
        {Check, "scène JSON (aller-retour)", true, "3 entités, 3 enregistrées",
         "info  AUTOTEST OK     scène JSON (aller-retour) 3 entités, 3 enregistrées", 2, 0, 0},
        {Skip, "annuler/refaire", false, "sans éditeur", "info  AUTOTEST IGNORÉ annuler/refaire (sans éditeur)", 2, 0, 1},
        {Check, "sélection à la souris", false, "clic (800, 450) → rien",
         "ERREUR AUTOTEST ÉCHEC  sélection à la souris clic (800, 450) → rien", 2, 1, 1},
        {Check, "glTF : casque (textures PBR)", false, "", "ERREUR AUTOTEST ÉCHEC  glTF : casque (textures PBR) ", 2, 2, 1},
        {Skip, "son", false, "pas de périphérique", "info  AUTOTEST IGNORÉ son (pas de périphérique)", 2, 2, 2},
    };
    Autotest t;
    for (const Call& c : calls) {
        SCOPED_TRACE(c.line);
        if (c.kind == Check)
            t.check(c.name, c.ok, c.detail);
        else
            t.skip(c.name, c.detail);
        EXPECT_EQ(lastLine(file), c.line);
        EXPECT_EQ(t.passed, c.passed);
        EXPECT_EQ(t.failed, c.failed);
        EXPECT_EQ(t.skipped, c.skipped);
        EXPECT_FALSE(t.finished);
    }

    // Skips alone never make a run fail.
    Autotest skipsOnly;
    skipsOnly.skip("plein écran", "sans fenêtre");
    skipsOnly.skip("redimensionnement", "sans fenêtre");
    EXPECT_EQ(skipsOnly.failed, 0u);
    EXPECT_EQ(skipsOnly.skipped, 2u);

    closeLog();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace zv
