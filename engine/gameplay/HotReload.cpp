#include "gameplay/HotReload.h"

#include <chrono>
#include <climits>

#include "core/Log.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

// A file written this recently may be half-written: it is looked at again
// this much later, so a burst of writes gives one reload of the whole file.
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr float kSettleRescan = 0.25f;
constexpr int64_t kUnreadable = INT64_MIN;

// The reloader of a file, by its extension (exact, lower case); null for other files.
const HotReloadContext::Reloader* reloaderOf(const HotReloadContext& c, const fs::path& file) {
    const fs::path extension = file.extension();
    if (extension == ".zvui") return &c.reloadUi;
    if (extension == ".zvdialog") return &c.reloadDialogue;
    if (extension == ".zvbt") return &c.reloadBehaviourTrees;
    if (extension == ".zvprefab") return &c.reloadPrefab;
    if (extension == ".csv") return &c.reloadTranslations;
    return nullptr;
}

}  // namespace

void HotReload::update(float dt) {
    if (!enabled) return;
    timer -= dt;
    if (timer > 0) return;
    timer = 1;
    const fs::path root = m_context.assetRoot ? m_context.assetRoot() : fs::path();
    std::error_code ec;
    if (root.empty() || !fs::is_directory(root, ec)) return;
    m_settling = false;
    scan(root);
    scanned = true;
    if (m_settling) timer = kSettleRescan;
}

void HotReload::scan(const fs::path& root) {
    std::error_code ec;
    fs::path canonicalRoot;  // only for links, which are rare
    const auto now = fs::file_time_type::clock::now();
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    size_t seen = 0;
    for (; !ec && it != fs::recursive_directory_iterator() && seen < kEntryCap; it.increment(ec), ++seen) {
        const fs::directory_entry& entry = *it;
        const HotReloadContext::Reloader* reloader = reloaderOf(m_context, entry.path());
        if (!reloader) continue;
        std::error_code fe;
        if (!entry.is_regular_file(fe)) continue;
        // Folder links are not followed; a file link is read only when it stays inside the root.
        if (entry.is_symlink(fe)) {
            if (canonicalRoot.empty()) canonicalRoot = fs::weakly_canonical(root, fe);
            const fs::path target = fs::weakly_canonical(entry.path(), fe);
            const fs::path inside = fe ? fs::path("..") : target.lexically_relative(canonicalRoot);
            if (inside.empty() || *inside.begin() == "..") continue;
        }
        const std::string assetPath = entry.path().lexically_relative(root).generic_string();
        // Only the translation tables count among CSV files.
        if (reloader == &m_context.reloadTranslations && !assetPath.starts_with("langues/")) continue;
        const fs::file_time_type written = entry.last_write_time(fe);
        const int64_t time = fe ? kUnreadable : static_cast<int64_t>(written.time_since_epoch().count());
        int64_t& recorded = fileTimes.try_emplace(assetPath, 0).first->second;
        if (!scanned || recorded == 0) {
            recorded = time;
            continue;
        }
        if (time == recorded) continue;
        const auto age = now - written;  // a file stamped in the future is taken at once
        if (time != kUnreadable && age >= fs::file_time_type::duration::zero() && age < kSettle) {
            m_settling = true;
            continue;
        }
        recorded = time;
        reload(assetPath, *reloader);
    }
}

void HotReload::reload(const std::string& assetPath, const HotReloadContext::Reloader& reloader) {
    if (reloader && !reloader(assetPath)) {
        log(LogLevel::Warn, "Rechargement à chaud impossible : {} ; le contenu précédent reste en service", assetPath);
        return;
    }
    ++reloadCount;
    lastReloaded = assetPath;
    log(LogLevel::Info, "Rechargé à chaud : {}", assetPath);
}

}  // namespace zv
