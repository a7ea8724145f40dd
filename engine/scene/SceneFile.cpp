#include "scene/SceneFile.h"

#include "core/Files.h"
#include "core/Log.h"

namespace zv::serial {

using nlohmann::json;

json saveScene(Engine&) {
    return {{"format", "zorvan-scene"}, {"version", 1}, {"entities", json::array()}};
}

bool loadScene(Engine&, const json& document) {
    if (!document.is_object() || document.value("format", std::string()) != "zorvan-scene" ||
        !document.contains("entities") || !document["entities"].is_array())
        return false;
    return true;
}

bool saveSceneFile(Engine&, const std::filesystem::path& path) {
    // Entities are not written yet: saving now would replace the user's file
    // by an empty scene.
    log(LogLevel::Error, "Impossible d'écrire {} : l'enregistrement des scènes n'est pas encore disponible",
        pathToUtf8(path));
    return false;
}

bool loadSceneFile(Engine& engine, const std::filesystem::path& path) {
    const auto text = readTextFile(path);
    if (!text) {
        log(LogLevel::Error, "Scène introuvable : {}", pathToUtf8(path));
        return false;
    }
    const json document = json::parse(*text, nullptr, false, false);
    if (document.is_discarded()) {
        log(LogLevel::Error, "Scène illisible (JSON invalide) : {}", pathToUtf8(path));
        return false;
    }
    if (!loadScene(engine, document)) {
        log(LogLevel::Error, "Scène illisible (format inconnu) : {}", pathToUtf8(path));
        return false;
    }
    log(LogLevel::Info, "Scène ouverte : {}", pathToUtf8(path));
    return true;
}

}  // namespace zv::serial
