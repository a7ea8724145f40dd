/*
 * Keeps unlock dates and progress counts in two maps and mirrors them to one JSON file, which is
 * rewritten whole on each save. unlock and setProgress load that file on first use, look the
 * definition up through a hook, change the maps, and put the earlier maps back when the write
 * fails. Both end in complete once an achievement is earned, which stores first and only then
 * queues a toast and raises the event. A file that can't be parsed is renamed aside, while one
 * with unusable members is copied aside just before the next write. Toasts live in memory alone,
 * aged and drawn by separate calls.
 */
#include "gameplay/Achievements.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "core/JsonRead.h"
#include "core/Files.h"
#include "core/Log.h"
#include "ui/GuiColor.h"

namespace zv {
namespace {

using nlohmann::json;

// 2^32-1, which a double holds exactly, so the comparison in toCount has no rounding at the limit.
constexpr double kMaxCount = 4294967295.0;

// A four-digit year gives 16 characters, well inside the buffer. Changing the format means
// changing isUnlockDate too, or each new date would be reported as invalid at the next load.
std::string localNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Cut toward zero into 0..2^32-1; NaN counts as 0.
uint32_t toCount(double value) {
    // Negated on purpose: comparisons with NaN are false, so NaN takes this exit along with zero
    // and negatives.
    if (!(value > 0)) return 0;
    // Casting a double beyond the range of uint32_t is undefined, so large values and infinity are
    // caught before the cast; 2.9 gives 2.
    return value >= kMaxCount ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// "%Y-%m-%d %H:%M" with every field in its range, as localNow writes it.
bool isUnlockDate(const std::string& text) {
    // The length is tested first, which keeps the fixed indexes here and in field inside the
    // string.
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return false;
    // Reads n digits starting at `at` and holds the number to lo..hi; signs and spaces fail the
    // digit test. Months aren't checked against their lengths, so a 31st of February passes.
    const auto field = [&](size_t at, size_t n, int lo, int hi) {
        int v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        return v >= lo && v <= hi;
    };
    return field(0, 4, 0, 9999) && field(5, 2, 1, 12) && field(8, 2, 1, 31) && field(11, 2, 0, 23) &&
           field(14, 2, 0, 59);
}

// The first name beside the file that holds nothing yet, so an older copy set
// aside is never written over.
std::filesystem::path backupName(const std::filesystem::path& file) {
    std::filesystem::path candidate = file;
    candidate += ".bak";
    std::error_code ec;
    // Tries .bak, then .bak2, .bak3 and so on. With the error code, a failing exists call returns
    // false and ends the search instead of throwing.
    for (int n = 2; std::filesystem::exists(candidate, ec) && n < 100; ++n) {
        candidate = file;
        candidate += ".bak" + std::to_string(n);
    }
    return candidate;
}

}  // namespace

// The pointer leads into `definitions`, so it holds only until that vector is changed or
// destroyed.
const AchievementDef* findAchievement(const std::vector<AchievementDef>& definitions, const std::string& id) {
    for (const AchievementDef& def : definitions)
        if (def.id == id) return &def;
    return nullptr;
}

// An unset hook and an empty folder both give an empty path, which load takes as no file and save
// as a failed write.
std::filesystem::path Achievements::filePath() const {
    const std::filesystem::path folder = hooks.userFolder ? hooks.userFolder() : std::filesystem::path();
    return folder.empty() ? folder : folder / "succes.json";
}

uint32_t Achievements::progress(const std::string& id) const {
    // find rather than operator[], which would insert a zero entry that save then writes out.
    const auto it = progressById.find(id);
    return it == progressById.end() ? 0 : it->second;
}

bool Achievements::unlock(const std::string& id) {
    // Must come before any change: save writes the maps whole, so working on unread maps would
    // replace everything the file held.
    if (!loaded) load();
    const AchievementDef* def = hooks.find ? hooks.find(id) : nullptr;
    if (!def) {
        log(LogLevel::Warn, "Succès inconnu : {} (à déclarer dans Projet › Succès)", id);
        return false;
    }
    if (isUnlocked(id)) return false;
    // Both maps are copied into the parameters before complete changes them, and those copies are
    // its way back.
    return complete(*def, progressById, unlockDates);
}

bool Achievements::setProgress(const std::string& id, double count) {
    if (!loaded) load();
    const AchievementDef* def = hooks.find ? hooks.find(id) : nullptr;
    if (!def || isUnlocked(id)) return false;
    const uint32_t n = toCount(count);
    // Without a goal there is nothing to count towards: 1 or more unlocks at once, while 0.5 is
    // cut to 0 and does nothing.
    if (def->goal == 0) return n != 0 && complete(*def, progressById, unlockDates);
    // Progress never goes down: a count that adds nothing writes nothing.
    if (const auto it = progressById.find(id); it != progressById.end() && std::min(n, def->goal) <= it->second)
        return true;
    // Taken before operator[] below adds an entry for a new id, so a failed write removes that
    // entry as well.
    std::map<std::string, uint32_t> previous = progressById;
    uint32_t& stored = progressById[id];
    // With goal 10 and 4 stored, a count of 25 is cut to 10 and unlocks; a count of 7 stores 7.
    stored = std::max(stored, std::min(n, def->goal));
    // Passes the snapshot, not progressById, which already holds the new count.
    if (stored >= def->goal) return complete(*def, std::move(previous), unlockDates);
    if (save()) return true;
    progressById = std::move(previous);
    return false;
}

bool Achievements::complete(const AchievementDef& def, std::map<std::string, uint32_t> previousProgress,
                            std::map<std::string, std::string> previousDates) {
    progressById[def.id] = def.goal != 0 ? def.goal : 1;
    unlockDates[def.id] = localNow();
    if (!save()) {
        progressById = std::move(previousProgress);
        unlockDates = std::move(previousDates);
        return false;
    }
    // Reached only after a successful write, so a failed one shows no toast and raises no event
    // and the unlock can be tried again.
    toasts.push_back({hooks.tr(def.name), hooks.tr(def.description), 0});
    log(LogLevel::Info, "Succès obtenu : {}", def.name);
    hooks.tell("on_achievement", {def.id});
    return true;
}

// Unlike complete, this doesn't bring the maps back on a failed write: memory stays empty.
bool Achievements::reset() {
    progressById.clear();
    unlockDates.clear();
    return save();
}

void Achievements::load() {
    progressById.clear();
    unlockDates.clear();
    // Set before reading, so a missing or unreadable file isn't tried again at each unlock.
    loaded = true;
    keepOriginal = false;
    const std::filesystem::path file = filePath();
    const std::optional<std::string> text = file.empty() ? std::nullopt : readTextFile(file);
    if (!text) return;  // no file yet: nothing unlocked
    const json root = parseJsonDocument(*text);
    if (!root.is_object()) {
        // An empty or whitespace-only file holds nothing worth a backup.
        if (blank(*text)) return;
        // Otherwise the next unlock would write over every achievement it held.
        const std::filesystem::path kept = backupName(file);
        std::error_code ec;
        std::filesystem::rename(file, kept, ec);
        if (ec)
            log(LogLevel::Warn, "Succès : {} est illisible et n'a pas pu être mis de côté ({}) ; aucun succès compté",
                pathToUtf8(file), ec.message());
        else
            log(LogLevel::Warn, "Succès : {} est illisible, gardé sous {} ; aucun succès compté", pathToUtf8(file),
                pathToUtf8(kept));
        return;
    }
    // Members of the wrong kind are skipped, and the next write would drop them
    // for good: one warning, and the original goes aside before that write.
    std::string firstBad;
    size_t badCount = 0;
    // Keeps the first name and counts the rest, so three bad members make one warning with one
    // name and "2 autre(s)".
    const auto bad = [&](const std::string& member) {
        if (badCount++ == 0) firstBad = member;
    };
    if (const auto it = root.find("progress"); it != root.end()) {
        if (!it->is_object()) bad("progress");
        else
            for (const auto& [id, value] : it->items()) {
                // Unsigned integers are capped without passing through a double. Negatives and
                // fractions go through toCount: -3 becomes 0 and 4.7 becomes 4, neither counted as
                // bad.
                if (value.is_number_unsigned())
                    progressById[id] = static_cast<uint32_t>(std::min<uint64_t>(value.get<uint64_t>(), UINT32_MAX));
                else if (value.is_number()) progressById[id] = toCount(value.get<double>());
                else bad("progress." + id);
            }
    }
    if (const auto it = root.find("dates"); it != root.end()) {
        if (!it->is_object()) bad("dates");
        else
            for (const auto& [id, value] : it->items()) {
                if (!value.is_string()) {
                    bad("dates." + id);
                    continue;
                }
                // A string still counts as unlocked; only its text is suspect.
                const std::string& date = unlockDates[id] = value.get<std::string>();
                if (!isUnlockDate(date)) bad("dates." + id);
            }
    }
    if (badCount == 0) return;
    keepOriginal = true;
    const std::string others = badCount > 1 ? fmt::format(" et {} autre(s)", badCount - 1) : std::string();
    log(LogLevel::Warn, "Succès : {} contient un membre invalide (« {} »{}) ; l'original sera gardé à côté avant la prochaine écriture",
        pathToUtf8(file), firstBad, others);
}

bool Achievements::save() {
    // Created as objects so that empty maps are written as {} rather than null, which load would
    // report as invalid.
    json progress = json::object(), dates = json::object();
    for (const auto& [id, count] : progressById) progress[id] = count;
    for (const auto& [id, date] : unlockDates) dates[id] = date;
    // The replace handler swaps invalid UTF-8 for a substitute character, where the default would
    // throw.
    const std::string text =
        json{{"dates", std::move(dates)}, {"progress", std::move(progress)}}.dump(2, ' ', false,
                                                                                  json::error_handler_t::replace);
    const std::filesystem::path file = filePath();
    bool ok = false;
    if (!file.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // The copy has to precede the write, which replaces the original.
        const bool kept = !keepOriginal || keepAside(file);
        ok = writeFileAtomically(file, text.data(), text.size());
        // The flag survives only when both copy and write failed. After a good copy, a failed
        // write doesn't lead to a second backup on the next try.
        if (ok || kept) keepOriginal = false;
    }
    if (!ok) log(LogLevel::Warn, "Succès non enregistrés : {}", file.empty() ? "aucun dossier utilisateur" : pathToUtf8(file));
    return ok;
}

// A copy rather than a rename, so the original is still in place if the write that follows fails.
bool Achievements::keepAside(const std::filesystem::path& file) {
    const std::filesystem::path kept = backupName(file);
    std::error_code ec;
    std::filesystem::copy_file(file, kept, ec);
    if (ec) {
        log(LogLevel::Warn, "Succès : {} n'a pas pu être mis de côté ({}) avant d'être réécrit", pathToUtf8(file),
            ec.message());
        return false;
    }
    log(LogLevel::Info, "Succès : {} gardé sous {} avant d'être réécrit", pathToUtf8(file), pathToUtf8(kept));
    return true;
}

void Achievements::updateToasts(float dt) {
    for (AchievementToast& toast : toasts) toast.age += dt;
    std::erase_if(toasts, [](const AchievementToast& t) { return t.age > kToastSeconds; });
}

void Achievements::drawToasts() {
    if (toasts.empty() || !hooks.guiShown()) return;
    float x, y, w, h;
    hooks.area(x, y, w, h);
    // A height of 1000 gives a factor of 1; a height of 500 would give 0.5 and is raised to 0.6.
    const float s = hooks.scaleSetting() * std::clamp(h / 1000.0f, 0.6f, 2.2f);
    ImFont* font = nullptr;
    ImFont* titleFont = nullptr;
    hooks.fontPair(font, titleFont);
    const std::string heading = hooks.tr("Succès obtenu") + " — ";
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const float bw = 420 * s, bh = 82 * s;
    for (size_t i = 0; i < toasts.size(); ++i) {
        const AchievementToast& toast = toasts[i];
        // Fades in over 0.35 s and out over the last half second: at age 4.75 the second factor is
        // 0.25 * 2 = 0.5.
        const float fadeIn = std::clamp(toast.age / 0.35f, 0.0f, 1.0f);
        const float fadeOut = std::clamp((kToastSeconds - toast.age) * 2, 0.0f, 1.0f);
        const float v = std::min(fadeIn, fadeOut);
        const float bx = x + (w - bw) / 2;
        // Slots are 92 units apart for boxes 82 high. The last term slides the box down from 60
        // units above its slot, and at half fade-in 15 units remain.
        const float by = y + 30 * s + static_cast<float>(i) * 92 * s - (1 - fadeIn) * (1 - fadeIn) * 60 * s;
        dl->AddRectFilled({bx, by}, {bx + bw, by + bh}, guiColorU32(0.07f, 0.08f, 0.10f, 0.92f * v), 12 * s);
        dl->AddRect({bx, by}, {bx + bw, by + bh}, guiColorU32(1.0f, 0.8f, 0.3f, 0.7f * v), 12 * s, 0, 2 * s);
        const ImVec2 centre{bx + 42 * s, by + bh / 2};
        dl->AddCircleFilled(centre, 24 * s, guiColorU32(1.0f, 0.78f, 0.25f, v));
        dl->AddText(titleFont, 26 * s, {centre.x - 8 * s, centre.y - 15 * s}, guiColorU32(0.15f, 0.10f, 0.0f, v),
                    "★");
        const std::string title = heading + toast.title;
        dl->AddText(font, 22 * s, {bx + 80 * s, by + 14 * s}, guiColorU32(1.0f, 0.85f, 0.5f, v), title.c_str());
        dl->AddText(font, 18 * s, {bx + 80 * s, by + 44 * s}, guiColorU32(0.9f, 0.92f, 0.95f, v), toast.text.c_str(),
                    nullptr, 325 * s);
    }
}

}  // namespace zv
