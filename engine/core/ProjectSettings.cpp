/*
 * Loads the project's JSON file into ProjectSettings and writes it back without overwriting a file
 * that could not be read. load reports why an existing file was refused, and the caller keeps that
 * text and passes it to saveProjectFile, which retries the load before it dares to write.
 * Collision layers are not members: load resets and fills the shared collisionLayers() object, and
 * save reads it back.
 */
#include "core/ProjectSettings.h"

#include <optional>
#include <tuple>

#include "core/CollisionLayers.h"
#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/Log.h"

namespace zv {
namespace {

AchievementDef readAchievement(const json& o, JsonReader& reader) {
    AchievementDef a;
    reader.read(o, "id", a.id);
    reader.read(o, "name", a.name);
    reader.read(o, "description", a.description);
    reader.read(o, "icon", a.icon);
    reader.read(o, "hidden", a.hidden);
    int64_t goal = 0;
    // The bounds match uint32_t, so the cast below cannot wrap.
    reader.readClamped(o, "goal", goal, 0, UINT32_MAX);
    a.goal = static_cast<uint32_t>(goal);
    return a;
}

// Why a file that is there cannot be taken ("" when it can, or when there is
// none: root then stays null). An empty file is logged as unreadable but has
// no refusal: it holds nothing that a save could lose.
std::string refusalOf(const std::filesystem::path& path, const std::optional<std::string>& text, json& root) {
    if (!text) {
        // symlink_status does not follow links, so a dangling link also counts as a file that is
        // there. The error code keeps a failed query from throwing; its type is then not not_found
        // and the file is refused.
        std::error_code ec;
        // Anything but a plain absence (a folder, no permission) is a file that is there.
        const bool absent = std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
        return absent ? std::string() : std::string("lecture impossible");
    }
    std::string refusal;
    root = parseJsonDocument(*text, kGameDocumentLimits, refusal);
    if (!refusal.empty()) {
        log(LogLevel::Warn, "Projet {} illisible : {}", pathToUtf8(path), refusal);
        return refusal;
    }
    if (text->empty() || root.is_object()) return {};
    // Text that does not parse is told apart from valid JSON of another kind, such as "[1]".
    return root.is_discarded() ? "JSON invalide" : "pas un objet JSON";
}

json readProjectDocument(const std::filesystem::path& path, std::string& refusal) {
    const std::optional<std::string> text = readTextFile(path, kGameDocumentLimits.bytes);
    json root;
    refusal = refusalOf(path, text, root);
    // An absent file stays silent here, while an empty one is logged although its refusal is
    // empty.
    if (!root.is_object() && (text || !refusal.empty())) log(LogLevel::Error, "Projet illisible : {}", pathToUtf8(path));
    return root;
}

}  // namespace

AchievementDef parseAchievementDef(const json& object) {
    JsonReader reader("Succès");
    return object.is_object() ? readAchievement(object, reader) : AchievementDef{};
}

// Icon, hidden and goal are left out when empty, false or 0. readAchievement starts goal from 0,
// so a missing goal reads back unchanged.
json writeAchievementDef(const AchievementDef& a) {
    json o = {{"id", a.id}, {"name", a.name}, {"description", a.description}};
    if (!a.icon.empty()) o["icon"] = a.icon;
    if (a.hidden) o["hidden"] = true;
    if (a.goal != 0) o["goal"] = a.goal;
    return o;
}

bool ProjectSettings::load(const std::filesystem::path& path, std::string* refusal) {
    std::string why;
    const json root = readProjectDocument(path, why);
    if (refusal) *refusal = why;
    // Nothing has been modified yet, so a failed load leaves these settings and the shared
    // collision layers as they were.
    if (!root.is_object()) return false;
    JsonReader reader("Projet");
    // Kept so that a refused path can fall back to the value held before this load.
    const std::string previousScene = startScene, previousIcon = icon, previousPrefab = playerPrefab;
    reader.read(root, "name", name);
    reader.read(root, "version", version);
    reader.read(root, "startScene", startScene);
    reader.read(root, "fullscreen", fullscreen);
    reader.read(root, "lockCursor", lockCursor);
    reader.read(root, "icon", icon);
    reader.read(root, "company", company);

    // Both arms are references: a conditional with a temporary would copy the member.
    static const json kEmptyObject = json::object();
    // Read into a fresh block, so startup values from an earlier load do not survive when the file
    // omits them.
    StartupSettings block;
    const json* startupObject = reader.object(root, "startup");
    readStartupSettings(startupObject ? *startupObject : kEmptyObject, block, reader);
    startup = std::move(block);

    auto mp = root.find("multiplayer");
    // A missing block is read as an empty object and resets the multiplayer values to the defaults
    // below. A block of the wrong type leaves the current values alone and only warns.
    if (mp == root.end() || mp->is_object()) {
        const json& m = mp == root.end() ? kEmptyObject : *mp;
        // Cleared first so that a missing key means no prefab; the same goes for relay.
        playerPrefab.clear();
        reader.read(m, "playerPrefab", playerPrefab);
        int64_t players = 8, p = 27960, perAddress = 4;
        reader.readClamped(m, "maxPlayers", players, 2, 64);
        reader.readClamped(m, "port", p, 1024, 65534);
        reader.readClamped(m, "maxPerAddress", perAddress, 1, 64);
        maxPlayers = static_cast<uint32_t>(players);
        maxPerAddress = static_cast<uint32_t>(perAddress);
        port = static_cast<uint16_t>(p);
        relay.clear();
        reader.read(m, "relay", relay);
    } else {
        reader.warn("« multiplayer » n'est pas un objet, valeur ignorée");
    }

    // These name files the game opens: a project file must not reach outside its assets.
    for (auto [key, field, previous] : {std::tuple{"startScene", &startScene, &previousScene},
                                        std::tuple{"icon", &icon, &previousIcon},
                                        std::tuple{"playerPrefab", &playerPrefab, &previousPrefab}}) {
        if (isSafeAssetPath(*field)) continue;
        reader.warn(fmt::format("chemin « {} » de « {} » refusé : il sort du dossier des ressources", *field, key));
        *field = *previous;
    }

    CollisionLayers& layers = collisionLayers();
    // Starting from defaults keeps the layers of a previously loaded project out of this one when
    // the list is absent or short.
    layers = CollisionLayers{};
    if (const json* list = reader.array(root, "collisionLayers")) {
        // The position in the list is the layer's index, so a bad entry is skipped without
        // shifting the later ones. Entries past kCount are ignored.
        for (size_t i = 0; i < list->size() && i < CollisionLayers::kCount; ++i) {
            const json& e = (*list)[i];
            if (!e.is_object()) {
                reader.warn(fmt::format("couche {} qui n'est pas un objet, valeurs par défaut", i));
                continue;
            }
            reader.read(e, "name", layers.names[i]);
            // A mask wider than 16 bits is a damaged file, not a wish to cut it.
            int64_t mask = 0xFFFF;
            reader.readInRange(e, "mask", mask, 0, 0xFFFF);
            layers.masks[i] = static_cast<uint16_t>(mask);
        }
    }

    // The list is replaced, not extended, so loading twice does not duplicate entries; elements
    // that are not objects are dropped.
    achievements.clear();
    if (const json* list = reader.array(root, "achievements"))
        for (const json& e : *list)
            if (e.is_object()) achievements.push_back(readAchievement(e, reader));

    present = true;
    return true;
}

bool ProjectSettings::save(const std::filesystem::path& path) const {
    json root = {
        {"name", name}, {"version", version}, {"startScene", startScene}, {"fullscreen", fullscreen},
        {"lockCursor", lockCursor}, {"icon", icon}, {"company", company},
        {"startup", writeStartupSettings(startup)},
        {"multiplayer", {{"playerPrefab", playerPrefab}, {"maxPlayers", maxPlayers}, {"port", port}, {"relay", relay}}},
    };
    // Written only when set: a save changes no key the user did not touch.
    if (maxPerAddress != ProjectSettings{}.maxPerAddress) root["multiplayer"]["maxPerAddress"] = maxPerAddress;
    if (!achievements.empty()) {
        json list = json::array();
        for (const AchievementDef& a : achievements) list.push_back(writeAchievementDef(a));
        root["achievements"] = std::move(list);
    }
    const CollisionLayers& layers = collisionLayers();
    // Default layers are not written. Once one layer differs, all of them go out in order, because
    // load matches them by position.
    if (!(layers == CollisionLayers{})) {
        json list = json::array();
        for (int i = 0; i < CollisionLayers::kCount; ++i)
            list.push_back({{"name", layers.names[static_cast<size_t>(i)]}, {"mask", layers.masks[static_cast<size_t>(i)]}});
        root["collisionLayers"] = std::move(list);
    }
    // Invalid UTF-8 in a name is replaced rather than failing the whole save.
    const std::string text = root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    return writeFileAtomically(path, text.data(), text.size());
}

// The refusal text decides what happens. If load left "JSON invalide", a save first returns
// Refused and leaves the file intact; after the file is mended, the next save returns Reread and
// replaces project with the file's content without writing; the one after that writes normally.
// Edits held in project are lost at the Reread step, so the user has to make them again.
ProjectSave saveProjectFile(ProjectSettings& project, const std::filesystem::path& path, std::string& refusal) {
    if (!refusal.empty()) {
        // Into fresh values: a key the mended file leaves out takes its default, not a value set meanwhile.
        ProjectSettings reread;
        std::string why;
        // On success this also replaces the shared collision layers. On failure load returns
        // before touching them, so a save that follows still writes the current ones.
        if (reread.load(path, &why)) {
            project = std::move(reread);
            refusal.clear();
            log(LogLevel::Info, "Projet relu : {} {}", project.name, project.version);
            return ProjectSave::Reread;
        }
        // A failed load with no reason means the file is absent or empty, and writing is then
        // allowed.
        if (!why.empty()) {
            refusal = std::move(why);
            return ProjectSave::Refused;
        }
        refusal.clear();  // gone: nothing of it is left to lose
    }
    return project.save(path) ? ProjectSave::Saved : ProjectSave::WriteFailed;
}

// refusal is used only for Refused, and saveProjectFile has by then stored the latest reason in
// it. Saved gives an empty string, and WriteFailed leaves the switch for the general message.
std::string projectSaveFailureText(ProjectSave result, const std::string& refusal) {
    switch (result) {
        case ProjectSave::Saved: return {};
        case ProjectSave::Refused:
            return fmt::format(
                "Impossible d'enregistrer le projet : refusé au chargement ({}), il reste intact ; réparez-le ou retirez-le",
                refusal);
        case ProjectSave::Reread:
            return "Impossible d'enregistrer le projet : réparé, il vient d'être relu ; refaites la modification";
        case ProjectSave::WriteFailed: break;
    }
    return "Impossible d'enregistrer le projet";
}

}  // namespace zv
