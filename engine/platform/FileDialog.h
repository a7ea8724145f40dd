#pragma once
// The desktop's open and save dialogs (zenity, else kdialog). Without either
// the result is empty and the caller offers its own path field.
//
// Filter text: label and pattern pairs joined by "|", patterns separated by
// ";", as in "Images|*.png;*.jpg|Tous les fichiers|*.*". Null means
// "Tous les fichiers|*.*".

#include <filesystem>
#include <string>
#include <vector>

namespace zv {

// The chosen existing file, empty when cancelled or unavailable.
std::filesystem::path openFileDialog(const char* filter, const char* initialFolder);
// The chosen file (the user confirmed replacing an existing one), with the
// default extension added when the name has none; empty when cancelled.
std::filesystem::path saveFileDialog(const char* filter, const char* defaultExtension, const char* initialFolder);

struct DialogFilter {
    std::string label;
    std::vector<std::string> patterns;
};
// The pairs of a filter text; "*.*" becomes "*", as it means every file.
std::vector<DialogFilter> parseDialogFilter(const char* filter);

}  // namespace zv
