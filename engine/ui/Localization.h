#pragma once
// The translation table: a game's "langues/textes.csv" over the engine's own
// built-in texts. The French text is the key, so any French text shown to the
// player becomes translatable by adding a row for it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zv {

struct TranslationRow {
    std::string key;                 // the French source text
    std::vector<std::string> cells;  // one per language column; empty: not translated
};

// The six languages of the built-in texts, in their column order.
inline constexpr const char* kBuiltinLanguages[] = {"fr", "en", "es", "de", "it", "pt"};
inline constexpr int kBuiltinLanguageCount = 6;
// Everything the engine's own screens draw, so that none of it stays French.
inline constexpr int kBuiltinTextCount = 113;
// Row r, column c: the text of built-in key r in kBuiltinLanguages[c] (column 0 is the key).
extern const char* const kBuiltinTexts[kBuiltinTextCount][kBuiltinLanguageCount];

int builtinLanguageIndex(std::string_view code);
// French key -> row of kBuiltinTexts; built once, read-only afterwards.
const std::unordered_map<std::string, int>& builtinKeyIndex();

class Localization {
public:
    // The key's text in the current language; the key itself when it has none.
    // The reference stays valid until the table next changes.
    const std::string& translate(const std::string& key) const;
    // Empty: the table's first language, or "fr" when it has none.
    void setLanguage(const std::string& code);
    bool loadCsv(const std::filesystem::path& path);
    bool saveCsv(const std::filesystem::path& path) const;
    TranslationRow& addKey(const std::string& key);
    int addLanguage(const std::string& code);
    bool hasLanguage(const std::string& code) const;
    // The table's codes, or the six built-in ones when it has none.
    std::vector<std::string> languages() const;
    // Re-derives the index, cell counts and current column after edits in place.
    void rebuild();

    std::vector<std::string> codes;
    std::vector<TranslationRow> rows;
    std::unordered_map<std::string, int32_t> keyIndex;
    std::unordered_map<std::string, std::string> builtin;  // French key -> current language's built-in text
    std::string current = "fr";
    int currentIndex = -1;
};

// "@key" names a key explicitly: its translation, or the key itself when it has
// none. Any other text is its own key, so a row keyed by a French text of a
// document translates it; without one it is shown as written.
std::string translateShownText(const std::string& text, const std::function<std::string(const std::string&)>& lookup);

std::string languageDisplayName(const std::string& code);
// Two lowered letters from the user's locale (LC_ALL, then LC_MESSAGES, then
// LANG, the first one set); "C", "POSIX" and anything unusable give "fr".
std::string userLocaleLanguage();

// What the reader noticed in a damaged table; lines count from 1.
struct CsvReport {
    std::vector<int> recordLines;  // the line each record begins on
    int reopenedQuoteLine = 0;     // a quote never closed, read as a plain character
    int cutQuoteLine = 0;          // the text ends inside quotes opened on this line, in field cutQuoteField
    size_t cutQuoteField = 0;
};

// A quote left open runs to the end of the text; when a line break follows it,
// it swallowed the rest of the table, so it is read once more as a plain
// character and the lines after it come back.
std::vector<std::vector<std::string>> parseCsv(std::string_view text, CsvReport* report = nullptr);
std::string quoteCsvCell(const std::string& text);

// Each "{1}", "{2}", … of text replaced by the matching argument; placeholders
// without an argument stay, and inserted text is never searched again.
std::string replacePlaceholders(std::string text, const std::vector<std::string>& args);

}  // namespace zv
