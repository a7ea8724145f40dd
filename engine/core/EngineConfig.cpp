/*
 * Turns command-line arguments into an EngineConfig, starting from the one the caller passes in,
 * so a setting that no option touches keeps its value. parseCommandLine copies argv into strings
 * and hands them to parseArguments, which walks them once from left to right; where two options
 * set the same field, the later one wins. Numbers go through readUnsigned, and a refused one
 * leaves its field alone and adds a French message to config.warnings. Arguments that match no
 * option are passed over silently.
 */
#include "core/EngineConfig.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "core/Files.h"

namespace zv {
namespace {

// An unsigned decimal number that is the whole value: blanks before it are
// skipped, a "+" is allowed, anything else ("abc", "1O", "-1") is refused, as
// are values above max. An empty value is the option given last, which reads as 0.
std::optional<uint64_t> readUnsigned(const std::string& text, uint64_t max) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // Only a truly empty text reads as 0; one made of blanks alone is refused.
    if (i == text.size()) return i == 0 ? std::optional<uint64_t>(0) : std::nullopt;
    if (text[i] == '+') ++i;
    if (i == text.size()) return std::nullopt;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        // Checking after each digit keeps the product far from overflow, as callers pass a max of
        // 32 bits or fewer. With a max of 65535, "70000" passes at 7000 and is refused on its last
        // digit.
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > max) return std::nullopt;
    }
    return value;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // Linux hands the program its arguments as bytes, which are UTF-8 here.
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

EngineConfig parseCommandLine(int argc, char** argv, EngineConfig config) {
    return parseArguments(commandLineArguments(argc, argv), std::move(config));
}

EngineConfig parseArguments(const std::vector<std::string>& args, EngineConfig config) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Options taking a value consume the next argument; last, they get "".
        auto value = [&]() -> std::string {
            // Advancing the loop's own index keeps the value from being read as an option, even
            // when it looks like one: "--scene --mute" names a scene "--mute" and leaves the sound
            // on. opt still refers to the option itself.
            if (i + 1 < args.size()) return args[++i];
            return {};
        };
        auto rejected = [&](const char* option, const std::string& v, const char* kept) {
            config.warnings.push_back(fmt::format("{} : valeur hors limites « {} », {} conservé", option, v, kept));
        };

        if (opt == "--headless") config.headless = true;
        else if (opt == "--frames") {
            const std::string v = value();
            if (auto n = readUnsigned(v, std::numeric_limits<uint32_t>::max())) config.frames = static_cast<uint32_t>(*n);
            else rejected("--frames", v, "nombre d'images");
        }
        else if (opt == "--screenshot") config.screenshotPath = pathFromUtf8(value());
        else if (opt == "--validation") config.validation = true;
        else if (opt == "--novsync") config.vsync = false;
        else if (opt == "--notexcompress") config.noTextureCompression = true;
        else if (opt == "--noeditor") config.editor = false;
        else if (opt == "--editor") config.editor = true;
        else if (opt == "--play") config.play = true;
        else if (opt == "--autotest") config.autotest = true;
        else if (opt == "--mute") config.audio = false;
        else if (opt == "--scene") config.scenePath = pathFromUtf8(value());
        else if (opt == "--server") {
            // These are plain assignments, so order matters: "--server --editor" ends with the
            // editor on, "--editor --server" with it off.
            config.server = true;
            config.headless = true;
            config.audio = false;
            config.editor = false;
            config.play = true;
        }
        else if (opt == "--port") {
            const std::string v = value();
            if (auto n = readUnsigned(v, std::numeric_limits<uint16_t>::max())) config.port = static_cast<uint16_t>(*n);
            else rejected("--port", v, "port");
        }
        else if (opt == "--relay") config.relay = value();
        else if (opt == "--join") { config.joinAddress = value(); config.play = true; }
        else if (opt == "--join-code") { config.joinCode = value(); config.play = true; }
        else if (opt == "--project") {
            const std::filesystem::path folder = pathFromUtf8(value());
            std::error_code ec;
            const std::filesystem::path inner = folder / "assets";
            // The folder may be a project or the asset folder itself: "demo" becomes "demo/assets"
            // when that directory exists and stays "demo" otherwise. With ec, a failed lookup
            // counts as no directory instead of throwing.
            config.assetRoot = std::filesystem::is_directory(inner, ec) ? inner : folder;
        }
        else if (opt == "--set") {
            const std::string v = value();
            const size_t eq = v.find('=');
            // The split is at the first "=", so "a=b=c" gives the key "a" and the value "b=c".
            // Text without "=" is dropped, and repeated keys are all kept in the order given.
            if (eq != std::string::npos) config.overrides.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
        else if (opt == "--size") {
            const std::string v = value();
            const size_t x = v.find('x');
            if (x == std::string::npos) continue;
            // An empty side reads as 0, so "x720" passes readUnsigned and is refused by the test
            // for zero below. In "1280x720x2" the second part is "720x2", which is not a number.
            // Either way both sides keep their old values.
            const auto w = readUnsigned(v.substr(0, x), std::numeric_limits<int32_t>::max());
            const auto h = readUnsigned(v.substr(x + 1), std::numeric_limits<int32_t>::max());
            // A zero side would reach window and swapchain creation; keep the size.
            if (w && h && *w > 0 && *h > 0) {
                config.width = static_cast<int32_t>(*w);
                config.height = static_cast<int32_t>(*h);
            } else {
                rejected("--size", v, "taille");
            }
        }
    }
    return config;
}

}  // namespace zv
