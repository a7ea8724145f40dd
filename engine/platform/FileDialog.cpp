/*
 * Turns a filter text into label and pattern pairs, rewrites them in the syntax of whichever
 * dialog program is found, runs it and reads the chosen path from its output. Opening and saving
 * share one routine, and saving then completes the extension. An empty path covers a missing
 * program, a failed run and empty output alike, so callers cannot tell these cases apart.
 */
#include "platform/FileDialog.h"

#include <string_view>

#include "core/Files.h"
#include "platform/Process.h"

namespace zv {
namespace {

// Keeps empty parts, so the result holds one part more than there are separators: "a||b" gives
// "a", "" and "b", and an empty text gives one empty part. parseDialogFilter relies on this to
// keep labels and patterns in step.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::string joinPatterns(const DialogFilter& f) {
    std::string out;
    for (const std::string& p : f.patterns) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

std::filesystem::path runDialog(bool save, const char* filter, const char* initialFolder) {
    const std::vector<DialogFilter> filters = parseDialogFilter(filter);
    const std::string folder = initialFolder && *initialFolder ? initialFolder : "";
    std::vector<std::string> args;
    if (const std::filesystem::path zenity = detail::findProgram("zenity"); !zenity.empty()) {
        args = {zenity.string(), "--file-selection", save ? "--title=Enregistrer sous" : "--title=Ouvrir"};
        if (save) {
            args.emplace_back("--save");
            args.emplace_back("--confirm-overwrite");
        }
        // The trailing slash makes zenity open inside the folder instead of preselecting it as a
        // file name.
        if (!folder.empty()) args.push_back("--filename=" + folder + "/");
        for (const DialogFilter& f : filters) args.push_back("--file-filter=" + f.label + " | " + joinPatterns(f));
    } else if (const std::filesystem::path kdialog = detail::findProgram("kdialog"); !kdialog.empty()) {
        // kdialog takes all filters as one argument, one per line, with the patterns before the
        // label, the reverse of zenity's order.
        std::string kdFilter;
        for (const DialogFilter& f : filters) {
            if (!kdFilter.empty()) kdFilter += '\n';
            kdFilter.append(joinPatterns(f)).append("|").append(f.label);
        }
        args = {kdialog.string(), save ? "--getsavefilename" : "--getopenfilename", folder.empty() ? "." : folder, kdFilter};
    } else {
        return {};
    }
    std::string output;
    if (!detail::runCapturingOutput(args, output)) return {};
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return {};
    return pathFromUtf8(output);
}

}  // namespace

std::vector<DialogFilter> parseDialogFilter(const char* filter) {
    const std::vector<std::string> parts = split(filter ? filter : "Tous les fichiers|*.*", '|');
    std::vector<DialogFilter> filters;
    // Stepping by two with i + 1 in range drops a last label that has no patterns.
    // "Images|*.png;*.jpg|Autres" gives the single filter "Images" with two patterns.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        DialogFilter f{parts[i], {}};
        for (std::string& p : split(parts[i + 1], ';'))
            if (!p.empty()) f.patterns.push_back(p == "*.*" ? "*" : std::move(p));
        // A pair whose patterns are all empty is left out, so each filter returned has at least
        // one pattern.
        if (!f.patterns.empty()) filters.push_back(std::move(f));
    }
    return filters;
}

std::filesystem::path openFileDialog(const char* filter, const char* initialFolder) {
    return runDialog(false, filter, initialFolder);
}

std::filesystem::path saveFileDialog(const char* filter, const char* defaultExtension, const char* initialFolder) {
    std::filesystem::path chosen = runDialog(true, filter, initialFolder);
    if (!chosen.empty() && !chosen.has_extension() && defaultExtension && *defaultExtension) {
        // The extension may come with or without its dot: "png" and ".png" both turn "photo" into
        // "photo.png".
        const std::string_view ext = defaultExtension[0] == '.' ? defaultExtension + 1 : defaultExtension;
        chosen += '.';
        chosen += ext;
    }
    return chosen;
}

}  // namespace zv
