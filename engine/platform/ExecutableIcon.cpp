/*
 * Builds an icon image file and a launcher text in memory, then writes both into the executable's
 * own folder, the icon first because the launcher's Icon line names its path. A PNG image is
 * written as it stands; without one, all images are packed into a single icon container. Every
 * path placed in the launcher derives from the absolute executable path, and each value goes
 * through the string escaping, the Exec argument through its own quoting first.
 */
#include "platform/ExecutableIcon.h"

#include <cstring>
#include <string>
#include <system_error>

#include "core/Files.h"

namespace zv {
namespace {

bool isPng(const IconImage& image) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return image.bytes.size() >= 8 && std::memcmp(image.bytes.data(), kSignature, 8) == 0;
}

// Low byte first, whatever the host's byte order: 0x0120 is stored as 20 01. put32 keeps the same
// order by writing the low half before the high half.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An icon file holding every image, 32 bits per pixel, 256 written as 0.
std::vector<uint8_t> buildIconFile(const std::vector<IconImage>& images) {
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image. With two images
    // of 100 and 200 bytes the offsets are 38 and 138, so the data loop below must append the
    // images in the same order, with nothing in between.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const IconImage& image : images) {
        const uint8_t side = image.size > 0 && image.size < 256 ? static_cast<uint8_t>(image.size) : 0;
        out.push_back(side);
        out.push_back(side);
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, static_cast<uint32_t>(image.bytes.size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(image.bytes.size());
    }
    for (const IconImage& image : images) out.insert(out.end(), image.bytes.begin(), image.bytes.end());
    return out;
}

// A string value of a desktop entry.
std::string entryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec line (before the string-value escaping).
std::string execArgument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // These four characters stay special inside double quotes, so each takes a backslash. The
        // caller then passes the result through entryValue, which doubles that backslash: a $ in
        // the path ends up as \\$ in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        // A lone % would start a field code in an Exec line; %% stands for the character itself.
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool replaceExecutableIcon(const std::filesystem::path& executable, const std::vector<IconImage>& images) {
    std::error_code ec;
    if (images.empty() || !std::filesystem::is_regular_file(executable, ec)) return false;
    const std::filesystem::path exe = std::filesystem::absolute(executable, ec);
    if (ec) return false;
    const std::filesystem::path folder = exe.parent_path();
    const std::string name = pathToUtf8(exe.stem());

    const IconImage* png = nullptr;
    // The strict comparison keeps the earlier of two PNG images of equal size. The pointer refers
    // into the caller's vector, so nothing is copied.
    for (const IconImage& image : images)
        if (isPng(image) && (!png || image.size > png->size)) png = &image;
    std::filesystem::path icon;
    bool ok = false;
    if (png) {
        icon = folder / (exe.stem().string() + ".png");
        ok = writeFileAtomically(icon, png->bytes.data(), png->bytes.size());
    } else {
        icon = folder / (exe.stem().string() + ".ico");
        const std::vector<uint8_t> file = buildIconFile(images);
        ok = writeFileAtomically(icon, file.data(), file.size());
    }
    if (!ok) return false;

    const std::string entry = "[Desktop Entry]\nType=Application\nName=" + entryValue(name) +
                              "\nExec=" + entryValue(execArgument(pathToUtf8(exe))) +
                              "\nPath=" + entryValue(pathToUtf8(folder)) + "\nIcon=" + entryValue(pathToUtf8(icon)) +
                              "\nTerminal=false\n";
    const std::filesystem::path launcher = folder / (exe.stem().string() + ".desktop");
    if (!writeFileAtomically(launcher, entry.data(), entry.size())) return false;
    // File managers start only launchers marked executable.
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, ec);
    return true;
}

}  // namespace zv
