/*
 * Loads and saves the player's settings as one JSON object, and answers a script's lookups by key.
 * Loading overlays the file onto the values already held: a ranged number that is absent or of the
 * wrong kind leaves its field alone, and one out of range is brought to the nearest bound.
 * Bindings are instead emptied and rebuilt. Saving writes under the same member names that loading
 * looks up, so a new setting has to be added to both lists.
 */
#include "ui/PlayerSettings.h"

#include <algorithm>
#include <cmath>

#include "core/Files.h"
#include "core/JsonRead.h"
#include "core/JsonWrite.h"
#include "core/Log.h"

namespace zv {
namespace {

// Clamped in double precision, so that numbers beyond a float's range still
// land on the bound instead of being dropped.
void readRanged(JsonReader& reader, const json& o, const char* key, float& out, float lo, float hi) {
    const auto it = o.find(key);
    if (it == o.end()) return;
    if (!it->is_number()) {
        // The reader is given a copy, so only its warning matters and the setting keeps its value.
        float ignored = out;
        reader.read(o, key, ignored);  // warns about the wrong kind
        return;
    }
    const double v = it->get<double>();
    // NaN has to leave before the clamp, which compares false against it and would hand it back.
    if (std::isnan(v)) return;
    out = static_cast<float>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

const char* qualityLevelName(int level) {
    static const char* const names[] = {"Basse", "Moyenne", "Haute", "Ultra"};
    // The range is tested before the array is indexed, so any int may be passed in.
    return level >= 0 && level <= 3 ? names[level] : "?";
}

bool PlayerSettings::load(const std::filesystem::path& path) {
    const std::optional<std::string> text = readTextFile(path);
    if (!text) return false;
    // With exceptions off, broken text gives a discarded value, which is not an object either: the
    // one test below covers bad syntax and a valid file whose top level is, say, an array.
    const json root = json::parse(*text, nullptr, false);
    if (!root.is_object()) {
        // Keep the damaged file: the next save would otherwise replace it with defaults.
        std::filesystem::path backup = path;
        // Appends to the whole name, so "parametres.json" gives "parametres.json.bak".
        backup += ".bak";
        const bool kept = writeFileAtomically(backup, text->data(), text->size());
        log(LogLevel::Warn, "Paramètres illisibles, valeurs par défaut : {}{}", pathToUtf8(path),
            kept ? " (copie gardée : " + pathToUtf8(backup) + ")" : std::string());
        return false;
    }
    JsonReader reader("Paramètres");
    reader.read(root, "fullscreen", fullscreen);
    reader.read(root, "vsync", vsync);
    // Goes through 64 bits so that the range applies before narrowing; 258 cast straight to 8 bits
    // would pass for 2.
    int64_t q = quality;
    if (reader.readClamped(root, "quality", q, 0, 3)) quality = static_cast<uint8_t>(q);
    readRanged(reader, root, "brightness", brightness, 0.3f, 2.5f);
    readRanged(reader, root, "masterVolume", masterVolume, 0.0f, 1.0f);
    readRanged(reader, root, "musicVolume", musicVolume, 0.0f, 1.0f);
    readRanged(reader, root, "effectsVolume", effectsVolume, 0.0f, 1.0f);
    readRanged(reader, root, "interfaceVolume", interfaceVolume, 0.0f, 1.0f);
    readRanged(reader, root, "mouseSensitivity", mouseSensitivity, 0.1f, 5.0f);
    reader.read(root, "invertY", invertY);
    reader.read(root, "language", language);
    reader.read(root, "nickname", nickname);
    reader.read(root, "lastAddress", lastAddress);
    readRanged(reader, root, "uiScale", uiScale, 0.6f, 2.0f);
    readRanged(reader, root, "subtitleScale", subtitleScale, 0.7f, 2.5f);
    readRanged(reader, root, "subtitleBackground", subtitleBackground, 0.0f, 1.0f);
    // Read as an unsigned number: a negative value wraps high and lands on the top filter.
    if (auto it = root.find("colorBlind"); it != root.end() && it->is_number()) {
        const double v = it->get<double>();
        // The bounds are tested on the double, because converting one that does not fit the
        // integer is undefined. Both -1 and 7 give 3, and 1.9 gives 1.
        colorBlind = v < 0 || v >= 3 ? 3u : static_cast<uint32_t>(v);
    } else if (it != root.end()) {
        int64_t ignored = 0;
        reader.readClamped(root, "colorBlind", ignored, 0, 3);  // warns about the wrong kind
    }
    reader.read(root, "reduceMotion", reduceMotion);
    readRanged(reader, root, "renderScale", renderScale, 0.5f, 1.0f);

    // Cleared even when the file has no "bindings", so loading again drops the earlier ones.
    bindings.clear();
    if (auto it = root.find("bindings"); it != root.end() && it->is_object()) {
        for (const auto& [action, inputs] : it->items()) {
            if (!inputs.is_array()) continue;
            // The entry is created before its inputs are looked at: an empty array still leaves an
            // action with an empty list, which differs from an action without an entry.
            std::vector<std::string>& list = bindings[action];
            for (const json& input : inputs)
                if (input.is_string()) list.push_back(input.get<std::string>());
        }
    }
    return true;
}

bool PlayerSettings::save(const std::filesystem::path& path) const {
    // Starts as an object so that an empty map is written as {} and not as null.
    json b = json::object();
    for (const auto& [action, inputs] : bindings) b[action] = inputs;
    // Each float as its shortest text: a file saved without a change reads as it was written.
    const json root = {
        {"fullscreen", fullscreen},
        {"vsync", vsync},
        {"quality", static_cast<int>(quality)},
        {"brightness", jsonFloat(brightness)},
        {"masterVolume", jsonFloat(masterVolume)},
        {"musicVolume", jsonFloat(musicVolume)},
        {"effectsVolume", jsonFloat(effectsVolume)},
        {"interfaceVolume", jsonFloat(interfaceVolume)},
        {"mouseSensitivity", jsonFloat(mouseSensitivity)},
        {"invertY", invertY},
        {"language", language},
        {"nickname", nickname},
        {"lastAddress", lastAddress},
        {"bindings", b},
        {"uiScale", jsonFloat(uiScale)},
        {"subtitleScale", jsonFloat(subtitleScale)},
        {"subtitleBackground", jsonFloat(subtitleBackground)},
        {"colorBlind", colorBlind},
        {"reduceMotion", reduceMotion},
        {"renderScale", jsonFloat(renderScale)},
    };
    // Invalid UTF-8 in a name typed by the player is replaced rather than failing the save.
    const std::string text = writeJson(root, 2) + "\n";
    return writeFileAtomically(path, text.data(), text.size());
}

nlohmann::json scriptSetting(const PlayerSettings& s, std::string_view key) {
    if (key == "sensibilite") return s.mouseSensitivity;
    if (key == "inverser_y") return s.invertY;
    if (key == "qualite") return int(s.quality);
    if (key == "luminosite") return s.brightness;
    if (key == "plein_ecran") return s.fullscreen;
    if (key == "volume") return s.masterVolume;
    if (key == "volume_musique") return s.musicVolume;
    if (key == "volume_effets") return s.effectsVolume;
    // JSON null, which a caller can tell apart from a setting that is false or 0.
    return nullptr;
}

}  // namespace zv
