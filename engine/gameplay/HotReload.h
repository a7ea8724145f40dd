#pragma once
// Watches the asset folder while the editor runs and makes the engine use
// the data files that changed on disk (interfaces, dialogues, behaviour
// trees, prefabs, translations), one log line per file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>

namespace zv {

// What hot reload reaches of the engine; the Engine wires each member.
struct HotReloadContext {
    // The asset folder; empty: nothing is scanned.
    std::function<std::filesystem::path()> assetRoot;
    // Each takes the asset path of the changed file (relative to the root,
    // "/" separators) and returns false when the file could not be used, in
    // which case whatever was in use stays. An empty one reloads nothing.
    using Reloader = std::function<bool(const std::string& assetPath)>;
    Reloader reloadUi;              // ".zvui"
    Reloader reloadDialogue;        // ".zvdialog"
    Reloader reloadBehaviourTrees;  // any ".zvbt": every brain rebuilds its tree
    Reloader reloadPrefab;          // ".zvprefab"
    Reloader reloadTranslations;    // a ".csv" under "langues/"
};

class HotReload {
public:
    explicit HotReload(HotReloadContext context) : m_context(std::move(context)) {}
    // Scans once a second (editor only, whether or not play is on).
    void update(float dt);

    bool enabled = true;
    std::unordered_map<std::string, int64_t> fileTimes;  // asset path -> last write time, 0: not recorded
    float timer = 0;
    bool scanned = false;  // the first scan only records
    int32_t reloadCount = 0;
    std::string lastReloaded;

    // Entries one scan looks at, at most.
    static constexpr size_t kEntryCap = 20000;

private:
    void scan(const std::filesystem::path& root);
    void reload(const std::string& assetPath, const HotReloadContext::Reloader& reloader);

    HotReloadContext m_context;
    // Changed files younger than this are still being written: seen again shortly.
    bool m_settling = false;
};

}  // namespace zv
