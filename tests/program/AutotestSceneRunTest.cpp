// The self-test in the real executable on its generated sample project: what
// each run logs, its exit code, and what it leaves behind (checked after every
// run by the fixture).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Files.h"
#include "program/AutotestRun.h"
#include "support/TestData.h"

namespace {

using namespace zv::testing;

bool anyFailed(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.starts_with("AUTOTEST ÉCHEC  ")) return true;
    return false;
}

// The numbers of a "{} entités, {} enregistrées" detail.
std::pair<int, int> roundTripCounts(const std::string& line) {
    int live = -1, saved = -1;
    const size_t at = line.find(") ");
    if (at != std::string::npos) std::sscanf(line.c_str() + at + 2, "%d entités, %d enregistrées", &live, &saved);
    return {live, saved};
}

class AutotestSceneRun : public AutotestRun {};

// Six calls reach the work of c = 5 and nothing after it; the project file
// alone decides whether "projet chargé" is logged.
TEST_F(AutotestSceneRun, SixFramesLogOnlyTheRoundTripAndTheProject) {
    struct Case {
        const char* what;
        bool projectFile;
    };
    for (const Case c : {Case{"with the project file", true}, Case{"without it", false}}) {
        SCOPED_TRACE(c.what);
        if (!c.projectFile) fs::remove(m_assets / "project.zvproject");
        const RunResult r = autotest(6);
        const std::vector<std::string> got = autotestLines(r.log);
        ASSERT_EQ(got.size(), c.projectFile ? 2u : 1u) << r.log;
        if (c.projectFile) {
            EXPECT_EQ(got[0], "AUTOTEST OK     projet chargé Essai automatique 1.0.0");
        }
        const std::string& roundTrip = got.back();
        EXPECT_TRUE(roundTrip.starts_with("AUTOTEST OK     scène JSON (aller-retour) ")) << roundTrip;
        const auto [live, saved] = roundTripCounts(roundTrip);
        if (c.projectFile) {
            EXPECT_GT(live, 0) << "the start scene";
        }
        EXPECT_EQ(live, saved);
        EXPECT_FALSE(contains(r.log, "AUTOTEST terminé"));
        EXPECT_EQ(r.exitCode, anyFailed(got) ? 1 : 0);
    }
}

}  // namespace
