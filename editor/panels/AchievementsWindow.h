#pragma once
// The achievements window's rules, apart from its drawing.

#include <string>
#include <vector>

namespace zv {

struct AchievementDef;

// The id "+ Succès" gives: "succes_{n}" for the first n from the count after
// the append upwards that no achievement uses, so ids stay distinct after a
// removal.
std::string freshAchievementId(const std::vector<AchievementDef>& achievements);

}  // namespace zv
