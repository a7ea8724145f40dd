#include "script/SaveFiles.h"

#include "core/Files.h"
#include "core/Log.h"
#include "script/LuaJson.h"
#include "script/ScriptSystem.h"

namespace zv {

std::string saveFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        switch (c) {
        case '"': case '*': case '.': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

// The save's file, or empty: `refused` tells a refused name (its line
// logged) from an unknown player's folder.
std::filesystem::path resolveSave(lua_State* L, int index, bool& refused) {
    refused = true;
    size_t size = 0;
    const char* given = luaL_optlstring(L, index, "partie", &size);
    const std::string name(given, size);
    // The file system would stop at the zero byte: a save under another name.
    if (name.find('\0') != std::string::npos) {
        std::string shown;
        for (const char c : name) shown += c ? std::string(1, c) : std::string("\\0");
        log(LogLevel::Error, "Sauvegarde refusée : « {} » n'est pas un nom de sauvegarde (octet nul)", shown);
        return {};
    }
    // Cleaning alone would keep such names inside the folder, but under a
    // name the script never asked for: refuse them plainly instead.
    if (!isSafeAssetPath(name)) {
        log(LogLevel::Error, "Sauvegarde refusée : « {} » n'est pas un nom de sauvegarde (chemin absolu ou « .. »)",
            name);
        return {};
    }
    const ScriptContext& context = ScriptSystem::of(L).context();
    const std::filesystem::path user = context.userFolder ? context.userFolder() : std::filesystem::path();
    refused = false;
    if (user.empty()) return {};
    const std::filesystem::path folder = user / "sauvegardes";
    std::filesystem::path file = folder / pathFromUtf8(saveFileName(name) + ".json");
    if (!isPathInside(file, folder)) {
        log(LogLevel::Error, "Sauvegarde refusée : « {} » sort du dossier des sauvegardes", name);
        refused = true;
        return {};
    }
    return file;
}

}  // namespace

std::filesystem::path saveFilePath(lua_State* L, int index) {
    bool refused = false;
    return resolveSave(L, index, refused);
}

int luaSave(lua_State* L) {
    luaL_checktype(L, 2, LUA_TTABLE);
    bool refused = false;
    const std::filesystem::path file = resolveSave(L, 1, refused);
    if (file.empty()) {
        if (!refused) log(LogLevel::Error, "Sauvegarde impossible : {}", "aucun dossier utilisateur");
        lua_pushboolean(L, 0);
        return 1;
    }
    const nlohmann::json value = luaToJson(L, 2, 0);
    std::string text;
    try {
        text = value.dump(2, ' ', false);
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8: nothing is written, the previous save stays.
        text.clear();
    }
    const bool ok = !text.empty() && writeFileAtomically(file, text.data(), text.size());
    if (!ok) log(LogLevel::Error, "Sauvegarde impossible : {}", pathToUtf8(file));
    lua_pushboolean(L, ok);
    return 1;
}

int luaLoad(lua_State* L) {
    const std::filesystem::path file = saveFilePath(L, 1);
    if (file.empty()) return 0;
    const std::optional<std::string> text = readTextFile(file);
    if (!text) return 0;
    const nlohmann::json value = nlohmann::json::parse(*text, nullptr, false, false);
    if (value.is_discarded()) {
        // Kept aside: a game that then finds no save must not write over it.
        std::filesystem::path kept = file;
        kept += ".bak";
        std::error_code ec;
        std::filesystem::rename(file, kept, ec);
        log(LogLevel::Warn, "Sauvegarde illisible, conservée sous {}", pathToUtf8(ec ? file : kept));
        return 0;
    }
    // Written back, the cut value would lose the deeper part for good.
    if (!jsonToLua(L, value))
        log(LogLevel::Warn, "Sauvegarde tronquée à la lecture : {} dépasse {} niveaux d'imbrication", pathToUtf8(file),
            kJsonToLuaDepth);
    return 1;
}

int luaHasSave(lua_State* L) {
    const std::filesystem::path file = saveFilePath(L, 1);
    std::error_code ec;
    lua_pushboolean(L, !file.empty() && std::filesystem::exists(file, ec));
    return 1;
}

int luaDeleteSave(lua_State* L) {
    const std::filesystem::path file = saveFilePath(L, 1);
    std::error_code ec;
    if (!file.empty()) std::filesystem::remove(file, ec);
    return 0;
}

}  // namespace zv
