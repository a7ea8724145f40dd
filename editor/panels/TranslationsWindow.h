#pragma once
// "Langues et traductions": the game's translation table as a spreadsheet.

#include <string>

namespace zv {

// The window's texts and its modified flag, kept across openings.
struct TranslationsWindowState {
    std::string newCode;
    std::string newKey;
    std::string filter;
    bool modified = false;
};
TranslationsWindowState& translationsWindowState();

// The table's file in the assets.
inline constexpr const char* kTranslationsFile = "langues/textes.csv";

}  // namespace zv
