/*
 * Keeps the open screens, the cache of parsed documents and the variables that widgets bind to,
 * and advances them in update(): queued closes first, then layout, then input. Opening a screen
 * copies its document from the cache, and the list stays ordered by layer for drawing over and hit
 * testing. Widget actions come back through runAction, which opens or closes screens, sets
 * variables or calls the services. A service that is not set is skipped or replaced by a default.
 */
#include "ui/UiSystem.h"

#include <algorithm>

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/Log.h"
#include "ecs/UiComponents.h"
#include "ecs/World.h"

namespace zv {

using json = nlohmann::json;

UiSystem::UiSystem(World& world, UiServices services) : m_world(world), m_services(std::move(services)) {}

UiSystem::~UiSystem() = default;

namespace {

// The file's size and write time; nothing when it cannot be examined.
std::optional<UiSystem::FileStamp> stampOf(const std::filesystem::path& file) {
    // Two codes, because a successful second call would clear the error left by the first.
    std::error_code sizeError, timeError;
    const uintmax_t size = std::filesystem::file_size(file, sizeError);
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(file, timeError);
    if (sizeError || timeError) return std::nullopt;
    return UiSystem::FileStamp{size, time};
}

}  // namespace

// Null means absent, unreadable or refused by the parser. Callers may retry freely: a cached
// document costs a lookup, an unchanged refused file only a stamp.
std::shared_ptr<UiDocument> UiSystem::loadDocument(const std::string& path) {
    if (auto it = documents.find(path); it != documents.end()) return it->second;
    const std::filesystem::path file = m_services.resolvePath ? m_services.resolvePath(path) : pathFromUtf8(path);
    // Callers ask every frame: a refused file is read again only once it has changed.
    const std::optional<FileStamp> stamp = file.empty() ? std::nullopt : stampOf(file);
    if (const auto refused = m_refused.find(path); refused != m_refused.end()) {
        if (stamp && *stamp == refused->second) return nullptr;
        m_refused.erase(refused);
    }
    const std::optional<std::string> text = file.empty() ? std::nullopt : readTextFile(file, kGameDocumentLimits.bytes);
    if (!text) {
        // Once per path until it appears.
        if (m_reportedMissing.insert(path).second) log(LogLevel::Warn, "Interface introuvable : {}", path);
        return nullptr;
    }
    m_reportedMissing.erase(path);
    try {
        auto doc = std::make_shared<UiDocument>(parseUiDocumentText(*text));
        documents[path] = doc;
        return doc;
    } catch (const std::exception& e) {
        log(LogLevel::Error, "Interface {} illisible : {}", path, e.what());
        // The stamp was taken before the read, so a file rewritten in the meantime differs from it
        // and is tried again.
        if (stamp) m_refused[path] = *stamp;
        return nullptr;
    }
}

// An open screen's own copy comes first, so the caller reaches what is on display; otherwise it
// gets the cached document that later open() calls copy. The pointer lasts no longer than that
// screen or cache entry.
UiDocument* UiSystem::document(const std::string& path) {
    for (auto& s : screens)
        if (s->path == path) return &s->doc;
    const std::shared_ptr<UiDocument> doc = loadDocument(path);
    return doc.get();
}

void UiSystem::sortScreens() {
    // Stable, so that on equal layers the screen opened last stays on top.
    std::stable_sort(screens.begin(), screens.end(),
                     [](const auto& a, const auto& b) { return a->doc.layer < b->doc.layer; });
}

bool UiSystem::open(const std::string& path) {
    for (auto& s : screens) {
        if (s->path == path) {
            // Already open: shown again with its state as it was, with no second copy and no
            // on_ui_open.
            s->doc.root.visible = true;
            return true;
        }
    }
    const std::shared_ptr<UiDocument> doc = loadDocument(path);
    if (!doc) return false;
    auto screen = std::make_unique<Screen>();
    screen->path = path;
    // Each screen works on a copy, so hover and slider values do not leak into the cached
    // document.
    screen->doc = *doc;
    screens.push_back(std::move(screen));
    sortScreens();
    if (m_services.broadcast) m_services.broadcast("on_ui_open", {path});
    return true;
}

// Only queued, because the caller may be an action of that very screen; update() removes it.
void UiSystem::close(const std::string& path) { closeQueue.push_back(path); }

// Destroys the screens at once, unlike close(), and sends no on_ui_close. The raised epoch makes
// handleInput drop its widget pointers.
void UiSystem::closeAll() {
    ++m_screensEpoch;
    screens.clear();
    closeQueue.clear();
}

bool UiSystem::isOpen(const std::string& path) const {
    return std::any_of(screens.begin(), screens.end(), [&](const auto& s) { return s->path == path; });
}

// Looks from the topmost screen down, passing over those hidden or without closeOnEscape, and
// closes one at most.
bool UiSystem::closeTopOnEscape() {
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
        if ((*it)->doc.root.visible && (*it)->doc.closeOnEscape) {
            close((*it)->path);
            return true;
        }
    }
    return false;
}

bool UiSystem::anyCursorScreen() const {
    return std::any_of(screens.begin(), screens.end(),
                       [](const auto& s) { return s->doc.root.visible && s->doc.modal; });
}

bool UiSystem::anyPausingScreen() const {
    return std::any_of(screens.begin(), screens.end(),
                       [](const auto& s) { return s->doc.root.visible && s->doc.pause; });
}

void UiSystem::openComponentScreens() {
    // Gathered before opening: open() broadcasts, and a listener that changed the components would
    // disturb the iteration.
    std::vector<std::string> paths;
    m_world.each<UiScreenComponent>([&](Entity, UiScreenComponent& c) {
        if (!c.path.empty()) paths.push_back(c.path);
    });
    for (const std::string& path : paths) {
        if (!open(path)) continue;
        sceneScreens.push_back(path);
        // A screen the previous scene also named stays: its queued close is dropped.
        std::erase(closeQueue, path);
    }
}

void UiSystem::reset() {
    closeAll();
    vars.clear();
    // Must follow closeAll(), which empties the queue. The screens are already gone; these entries
    // make update() send on_ui_close for those not opened again below.
    for (std::string& path : sceneScreens) closeQueue.push_back(std::move(path));
    sceneScreens.clear();
    openComponentScreens();
}

void UiSystem::openSceneScreens() {
    // Queued first, so that openComponentScreens() can drop the closes of screens the new scene
    // names too; those stay open with their state.
    closeSceneScreens();
    openComponentScreens();
}

void UiSystem::closeSceneScreens() {
    for (std::string& path : sceneScreens) closeQueue.push_back(std::move(path));
    sceneScreens.clear();
}

void UiSystem::clear() {
    closeAll();
    vars.clear();
    documents.clear();
    sceneScreens.clear();
}

bool UiSystem::reload(const std::string& path) {
    // Replacing a document destroys the nodes that handleInput may be holding.
    ++m_screensEpoch;
    m_refused.erase(path);  // asked for: read whatever the file's stamp
    std::shared_ptr<UiDocument> previous;
    if (const auto it = documents.find(path); it != documents.end()) {
        // Taken out of the cache, or loadDocument() would return it without reading the file.
        previous = std::move(it->second);
        documents.erase(it);
    }
    const std::shared_ptr<UiDocument> doc = loadDocument(path);
    if (!doc) {
        // A file caught half-written must not blank the screens showing it.
        if (previous) documents[path] = std::move(previous);
        return false;
    }
    for (auto& s : screens)
        if (s->path == path) s->doc = *doc;
    return true;
}

void UiSystem::notify(const std::string& screen, const UiNode& node, const char* event, float value) {
    if (m_services.broadcast) m_services.broadcast("on_ui", {screen, node.id, event, value});
}

void UiSystem::runAction(Screen& screen, const std::string& action) {
    // The result points into action, so the string must outlive the whole call; activate() passes
    // its own copy, not the node's.
    auto after = [&](std::string_view prefix) -> const char* {
        return action.starts_with(prefix) ? action.c_str() + prefix.size() : nullptr;
    };
    // The screen may be destroyed by what an action does: keep its path.
    const std::string screenPath = screen.path;
    if (action.empty()) return;
    if (const char* function = after("lua:")) {
        if (m_services.callFunction) m_services.callFunction(function, screenPath);
    } else if (const char* scene = after("scene:")) {
        if (m_services.loadScene) m_services.loadScene(scene);
    } else if (const char* path = after("open:")) {
        open(path);
    } else if (action == "close") {
        close(screenPath);
    } else if (const char* closed = after("close:")) {
        close(closed);
    } else if (action == "resume") {
        if (m_services.setPaused) m_services.setPaused(false);
    } else if (action == "pause") {
        if (m_services.setPaused) m_services.setPaused(true);
    } else if (action == "settings") {
        if (m_services.openSettings) m_services.openSettings();
    } else if (action == "menu") {
        closeAll();
        if (m_services.goToMainMenu) m_services.goToMainMenu();
    } else if (action == "quit") {
        if (m_services.quit) m_services.quit();
    } else if (const char* assignment = after("var:")) {
        const std::string text(assignment);
        const size_t eq = text.find('=');
        if (eq == std::string::npos) return;
        const std::string key = text.substr(0, eq), raw = text.substr(eq + 1);
        // Text that is not JSON is kept as a string: "var:hp=10" sets the number 10,
        // "var:name=Bob" the string Bob. The split is at the first '=', so "var:a=b=c" gives a the
        // value "b=c".
        json value = json::parse(raw, nullptr, false);
        if (value.is_discarded()) value = raw;
        vars[key] = std::move(value);
    } else {
        log(LogLevel::Warn, "Action d'interface inconnue : {}", action);
    }
}

void UiSystem::setVar(const std::string& name, const json& value) { vars[name] = value; }

const json* UiSystem::var(const std::string& name) const {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : &it->second;
}

// Strings are not converted: a variable holding the text "10" yields the fallback.
double UiSystem::number(const std::string& name, double fallback) const {
    const json* v = var(name);
    if (!v) return fallback;
    if (v->is_number()) return v->get<double>();
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    return fallback;
}

float UiSystem::screenScale(const UiDocument& doc, const UiRect& target) const {
    const float player = m_services.uiScale ? m_services.uiScale() : 1.0f;
    return doc.scale(target.width(), target.height()) * player;
}

void UiSystem::update(float dt) {
    // Moved out before the loop, so a close() made by an on_ui_close listener waits for the next
    // update instead of growing the list being walked. Closes are handled even when not playing.
    const std::vector<std::string> queue = std::move(closeQueue);
    closeQueue.clear();
    if (!queue.empty()) ++m_screensEpoch;
    for (const std::string& path : queue) {
        std::erase_if(screens, [&](const auto& s) { return s->path == path; });
        if (m_services.broadcast) m_services.broadcast("on_ui_close", {path});
    }
    // Reset here so that the early returns below leave it false.
    pointerOverWidget = false;
    const bool playing = m_services.playing && m_services.playing();
    if (!playing || screens.empty()) return;
    const UiRect target = targetRect();
    for (auto& s : screens) {
        s->time += dt;
        s->doc.root.layout(target, screenScale(s->doc, target));
    }
    // Under the menu the screens still age and keep their layout, but take no input.
    if (m_services.menuShown && m_services.menuShown()) return;
    handleInput(dt, target);
}

}  // namespace zv
