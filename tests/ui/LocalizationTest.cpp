/*
 * Checks how a text shown to the player is found in another language: in a CSV table read from
 * disk, in the texts built into the program, or failing both as the text itself. The fixture's
 * tests write a small table, choose a language and load the file, then look at the rows kept and
 * at what translate answers. Damaged input is judged by its log messages as well, compared word
 * for word in French, so a change of wording there has to be made here too. The remaining tests
 * need no file: they cover the CSV parser, edits to a table, numbered placeholders and the
 * language taken from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <unistd.h>

#include "core/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/Localization.h"
#include "ui/UiText.h"

namespace zv {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character further on, not after the match, so overlapping matches
    // count: "aaa" holds "aa" twice.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Translations : public testing::Test {
protected:
    void SetUp() override {
        zv::test::logPath();
    }
    // Loads text as the table and makes code current.
    bool load(const std::string& text, const std::string& code) {
        // The language is chosen before the file is read, so loading must connect it to its column
        // without a second call to setLanguage. A new load in the same test writes over the same
        // file.
        const fs::path file = dir / "textes.csv";
        EXPECT_TRUE(writeTextFile(file, text));
        table.setLanguage(code);
        return table.loadCsv(file);
    }
    // Members are initialised in the order they are declared, so the temporary folder has to come
    // before dir, which takes its path from it.
    zv::test::TempDir tmp{"zv_lang"};
    const fs::path dir = tmp.path();
    Localization table;
};

TEST(BuiltinTexts, SixLanguagesOfDistinctNonEmptyTexts) {
    std::set<std::string> keys;
    for (const auto& row : kBuiltinTexts) {
        // The first cell of a row is its key, and an empty or null cell in any language is an
        // error. The check of insert's result finds keys that appear twice, which the index could
        // not hold separately.
        for (const char* text : row) EXPECT_TRUE(text && *text) << row[0];
        EXPECT_TRUE(keys.insert(row[0]).second) << "duplicate key " << row[0];
    }
    EXPECT_EQ(builtinKeyIndex().size(), size_t(kBuiltinTextCount));
    // The engine's first rows keep their order; the other screens' texts follow.
    EXPECT_EQ(builtinKeyIndex().at("Déconnecté de l'hôte"), 56);
}

// A text as a document writes it: "@key" asks for a key, any other text is
// looked up as itself, so a row keyed by a document's French text translates it.
TEST_F(Translations, ShownTextsTakeTheExplicitKeyOrThemselvesAsKey) {
    // The last row has a key that itself begins with "@". Asking for "@brut" still drops the sign
    // and looks for "brut", which has no row, so "brut" is shown and not "raw".
    ASSERT_TRUE(load("cle;fr;en\nJouer ▶;Jouer ▶;Play ▶\ncoffre.titre;Le coffre;The chest\n"
                     "Score : {score};Score : {score};Points: {score}\n@brut;@brut;raw\n", "en"));
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Jouer ▶", "Play ▶"},            // a row keyed by the text itself
        {"@Jouer ▶", "Play ▶"},           // the same row asked for by key
        {"@coffre.titre", "The chest"},   // a key that is no French text
        {"coffre.titre", "The chest"},
        {"@absente", "absente"},          // a key without a row shows the key
        {"Texte sans ligne", "Texte sans ligne"},
        {"Jouer", "Play"},                // the engine's own texts, by text or by key
        {"@Paramètres", "Settings"},
        {"@", "@"},
        {"", ""},
        {"@brut", "brut"},                // "@" always names a key, even when a row starts with one
    };
    const auto lookup = [this](const std::string& key) { return table.translate(key); };
    for (const Case& c : cases) EXPECT_EQ(translateShownText(c.text, lookup), c.shown) << c.text;
    // Documents and dialogue lines go through the same rule before their variables.
    const UiVars vars{{"score", 12}};
    // The text is translated while it still contains {score}, and the value goes in afterwards.
    // The other way round, "Score : 12" would be looked up and no row would match.
    EXPECT_EQ(substituteText("Score : {score}", vars, nullptr, lookup), "Points: 12");
    // Without a lookup function the "@" stays too: it is removed by the translation step, not by
    // the substitution of variables.
    EXPECT_EQ(substituteText("@coffre.titre", vars, nullptr, {}), "@coffre.titre") << "no table, drawn as written";
}

// Damaged tables: each shape gets one warning naming the file, and the rows
// that can be read still are.
TEST_F(Translations, DamagedTablesWarnOncePerShapeAndKeepWhatReads) {
    // 70 KiB, above the limit of 64 KiB for one cell.
    const std::string longText(70 * 1024, 'x');
    // A header of the key column and 100 languages, l0 to l99, to go past the limit of 64 language
    // columns.
    const std::string wideHeader = [] {
        std::string h = "cle";
        for (int i = 0; i < 100; ++i) h += ";l" + std::to_string(i);
        return h + "\n";
    }();
    struct Case {
        const char* name;
        std::string text;
        const char* warning;  // empty: none at all
        std::vector<std::string> keys;
    } cases[] = {
        {"saine", "cle;fr;en\nA;a;aa\n\"B;b\";\"b\"\"b\"\"\";bbb\n", "", {"A", "B;b"}},
        {"cellules", "cle;fr;en\nA;a;aa\nB;b\nC;c;cc;x\nD;d\n",
         ": 3 ligne(s) sans autant de cellules que l'en-tête, la première ligne 3 (2 au lieu de 3)", {"A", "B", "C", "D"}},
        {"guillemet", "cle;fr;en\nA;a;aa\nB;\"b;bb\nC;c;cc\r\nD;d;dd\n",
         ": guillemet jamais fermé ligne 3, lu comme un caractère ordinaire", {"A", "B", "C", "D"}},
        {"coupé", "cle;fr;en\nA;a;aa\n\"Bonjour tout le",
         ": fichier coupé dans une clé entre guillemets ligne 3, ligne ignorée", {"A"}},
        {"coupé dans un texte", "cle;fr\nA;a\nB;\"Bonjour tout le",
         ": fichier coupé dans un texte entre guillemets ligne 3, gardé tel quel", {"A", "B"}},
        {"doublon", "cle;fr;en;fr\nA;a;aa;aaa\n", ": la langue « fr » figure deux fois dans l'en-tête", {"A"}},
        {"longue", "cle;fr;en\nA;" + longText + ";a\n" + longText + ";b;bb\nC;c;cc\n",
         ": 2 cellule(s) de plus de 64 Kio, la première ligne 2", {"A", "C"}},
        {"colonnes", wideHeader, ": 100 colonnes de langue, seules les 64 premières sont lues", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zv::test::LogCapture log;
        ASSERT_TRUE(load(c.text, "fr"));
        std::vector<std::string> keys;
        // The keys are compared in file order, which shows both that the readable rows survive and
        // that none is added.
        for (const TranslationRow& row : table.rows) keys.push_back(row.key);
        EXPECT_EQ(keys, c.keys);
        const std::string warnings = log.text();
        const std::string prefix = "warn  Traductions : " + pathToUtf8(dir / "textes.csv") + " ";
        if (!*c.warning) {
            EXPECT_FALSE(contains(warnings, "warn ")) << warnings;
            continue;
        }
        // Several bad rows of one shape still make a single line in the log, so a badly damaged
        // table does not flood it.
        EXPECT_EQ(countOf(warnings, "warn "), 1u) << warnings;
        EXPECT_TRUE(contains(warnings, prefix + c.warning)) << warnings;
    }
    // What the shapes leave behind.
    ASSERT_TRUE(load("cle;fr;en\nB;\"b;bb\nC;c;cc\n", "en"));
    // The quote that is never closed does not swallow the rest of the file: its own line is split
    // as usual and the row after it is read normally.
    EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"\"b", "bb"})) << "the lone quote is kept as written";
    EXPECT_EQ(table.translate("C"), "cc");
    // The two UTF-8 bytes of "é" lie on either side of the 64 KiB limit. A cut at exactly 65536
    // bytes would keep half of the character, so the text ends one byte earlier, at 65535.
    ASSERT_TRUE(load("cle;fr;en\nA;" + std::string(64 * 1024 - 1, 'x') + "é" + longText + ";a\n", "fr"));
    EXPECT_EQ(table.rows[0].cells[0].size(), 64u * 1024 - 1) << "cut below the cap, between two characters";
    ASSERT_TRUE(load("cle;fr;en;fr\nA;a;aa;aaa\n", "fr"));
    EXPECT_EQ(table.translate("A"), "aaa") << "the later column still wins";
}

// Past the size cap the file is not read: the built-in texts stay.
TEST_F(Translations, TableOverTheSizeCapIsLeftAside) {
    const fs::path file = dir / "textes.csv";
    std::string text = "cle;fr;en\nA;a;";
    // 9 << 20 is 9 MiB, just past the limit of 8 MiB given in the warning.
    text.append(9u << 20, 'x');
    ASSERT_TRUE(writeTextFile(file, text));
    zv::test::LogCapture log;
    table.setLanguage("en");
    EXPECT_FALSE(table.loadCsv(file));
    EXPECT_TRUE(log.contains("warn  Traductions : " + pathToUtf8(file) + " dépasse 8 Mo")) << log.text();
    EXPECT_TRUE(table.rows.empty());
    // The language was chosen before the refused load, and that choice is enough for the built-in
    // texts to answer.
    EXPECT_EQ(table.translate("Jouer"), "Play");
}

TEST_F(Translations, FallbackChain) {
    // No table is loaded here, so the answers come from the built-in texts alone, and a text they
    // do not know is returned as it is.
    Localization none;
    EXPECT_EQ(none.translate("Jouer"), "Jouer");  // nothing chosen yet: texts pass through
    none.setLanguage("en");
    EXPECT_EQ(none.translate("Jouer"), "Play");
    EXPECT_EQ(none.translate("Pause"), "Paused");
    EXPECT_EQ(none.translate("Ouvrir le coffre"), "Ouvrir le coffre");
    EXPECT_EQ(none.translate(""), "");

    // "Jouer" and "Porte" have an empty English cell. The first falls back on the built-in text,
    // the second has none and shows its first column. The lines end in CR LF, and the CR must not
    // stay in the last cell, or that cell would no longer be empty.
    ASSERT_TRUE(load("cle;fr;en\r\nJouer;Jouer;\r\nCoffre;Coffre;Chest\r\nPorte;Porte;\r\n", "en"));
    EXPECT_EQ(table.translate("Jouer"), "Play") << "a built-in wins over an empty cell";
    EXPECT_EQ(table.translate("Coffre"), "Chest");
    EXPECT_EQ(table.translate("Porte"), "Porte") << "a game's key shows its first column";
    // Dutch is neither a column of this table nor a built-in language, so "Jouer" stays French
    // even though English had a text for it.
    table.setLanguage("nl");
    EXPECT_TRUE(table.builtin.empty());
    EXPECT_EQ(table.translate("Jouer"), "Jouer");
    EXPECT_EQ(table.translate("Coffre"), "Coffre");
    table.setLanguage("");
    EXPECT_EQ(table.current, "fr");
}

TEST_F(Translations, LaterRowsAndColumnsWin) {
    ASSERT_TRUE(load("cle;en;en\nA;un;one\nA;uno;two\n", "en"));
    // The index counts language columns from 0 and leaves out the key column, so the second "en"
    // is 1. With the last row for "A" winning as well, the answer is "two", the last of the four
    // cells.
    EXPECT_EQ(table.currentIndex, 1);
    EXPECT_EQ(table.translate("A"), "two");
}

TEST_F(Translations, LoadLogsAndRefusesMalformedTables) {
    {
        zv::test::LogCapture log;
        // The literal is split after the byte order mark because a hex escape takes in as many hex
        // digits as follow, and the "c" of "cle" is one. The mark must not become part of the
        // first header cell, and the blank line does not count as a text.
        ASSERT_TRUE(load("\xEF\xBB\xBF" "cle;fr;en\r\nBonjour;Bonjour;Hello\r\n\r\nAu revoir;Au revoir;Bye", "en"));
        EXPECT_TRUE(log.contains("info  Traductions : 2 textes, 2 langue(s)")) << log.text();
        EXPECT_EQ(table.translate("Au revoir"), "Bye") << "a last line without a line break counts";
    }
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"", false}, {"\r\n\r\n", false}, {"cle\nA\n", false}, {"cle;fr\n", true}};
    for (const Case& c : cases) {
        zv::test::LogCapture log;
        EXPECT_EQ(load(c.text, "fr"), c.ok) << c.text;
        EXPECT_EQ(log.contains("Traductions : ") && log.contains("vide ou mal formé (attendu : cle;fr;en…)"), !c.ok)
            << log.text();
        // The first pass also shows that a refused file does not leave the two rows of the table
        // loaded above in place.
        EXPECT_TRUE(table.rows.empty());
    }
    EXPECT_FALSE(table.loadCsv(dir / "absent.csv"));
    EXPECT_FALSE(table.loadCsv(dir)) << "a folder is no table";
}

TEST(Csv, Parsing) {
    // The separator is found from the text: comma, tab or semicolon, and a semicolon wins over a
    // comma in the same line. Inside quotes, separators and line breaks are plain text and a
    // doubled quote stands for one. CR alone ends a record, blank lines are dropped, spaces are
    // kept, and a quoted empty cell alone on its line still makes a record.
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> records;
    } cases[] = {
        {"a,b,c\n1,2,3", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a\tb\n1\t2\r", {{"a", "b"}, {"1", "2"}}},
        {"abc\n", {{"abc"}}},
        {"a;b,c\n", {{"a", "b,c"}}},
        {"\"x;y\";\"dit \"\"oui\"\"\"\r\n\"deux\nlignes\";\"\"", {{"x;y", "dit \"oui\""}, {"deux\nlignes", ""}}},
        {"k;\"non fermé", {{"k", "non fermé"}}},
        {"a;b\r\rc;d", {{"a", "b"}, {"c", "d"}}},
        {" a ; b ", {{" a ", " b "}}},
        {"\"\"\n", {{""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCsv(c.text), c.records) << c.text;
}

TEST_F(Translations, RaggedRowsAndSaveRoundTrip) {
    // Rows are brought to the width of the header: "A" is filled up with empty cells and "B" loses
    // its fifth one. The row with an empty key is dropped, which leaves two.
    ASSERT_TRUE(load("cle;fr;en;de\nA;a\nB;b;bb;bbb;extra\n;vide\n", "de"));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].cells, (std::vector<std::string>{"a", "", ""}));
    EXPECT_EQ(table.rows[1].cells, (std::vector<std::string>{"b", "bb", "bbb"}));

    // Key and text together hold what a writer could lose: the separator, quotes, both kinds of
    // line break, and spaces at either end. Index 1 is valid because a new row gets one cell for
    // each of the three languages.
    table.addKey("Texte; \"cité\"\r\nsuite ").cells[1] = " deux;\nlignes ";
    // The folder "sortie" does not exist yet, so saving has to create it.
    const fs::path out = dir / "sortie" / "textes.csv";
    ASSERT_TRUE(table.saveCsv(out));
    const std::string text = readFileToString(out);
    // The file begins with a UTF-8 byte order mark and uses semicolons and CR LF, whatever the
    // line endings of the table it was loaded from.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF" "cle;fr;en;de\r\n")) << text;
    Localization back;
    ASSERT_TRUE(back.loadCsv(out));
    EXPECT_EQ(back.codes, table.codes);
    ASSERT_EQ(back.rows.size(), table.rows.size());
    // Reading the saved file back must give the same rows in the same order, including the padded
    // cells.
    for (size_t i = 0; i < back.rows.size(); ++i) {
        EXPECT_EQ(back.rows[i].key, table.rows[i].key);
        EXPECT_EQ(back.rows[i].cells, table.rows[i].cells);
    }
    for (const fs::directory_entry& e : fs::directory_iterator(out.parent_path()))
        EXPECT_EQ(e.path().filename(), "textes.csv") << "no temporary left behind";
}

TEST(TranslationEdits, AddKeyAndLanguageFillBuiltins) {
    Localization t;
    // With no columns of its own, a table offers the six built-in languages.
    EXPECT_EQ(t.languages(), (std::vector<std::string>{"fr", "en", "es", "de", "it", "pt"}));
    EXPECT_EQ(t.addLanguage(""), -1);
    t.addLanguage("fr");
    t.addLanguage("en");
    // The result is the column's position: "fr" is 0, "en" 1 and "de" 2. Adding a language that is
    // already there returns its position and creates no second column.
    EXPECT_EQ(t.addLanguage("de"), 2);
    EXPECT_EQ(t.addLanguage("en"), 1);
    // A new row takes its texts from the built-in ones where they exist. "Coffre" has none, so its
    // cells are left for the author of the table.
    EXPECT_EQ(t.addKey("Jouer").cells, (std::vector<std::string>{"Jouer", "Play", "Spielen"}));
    t.addKey("Coffre");
    // The addresses are compared to show that an existing key gives back its own row and not an
    // equal copy.
    EXPECT_EQ(&t.addKey("Jouer"), &t.rows[0]);
    EXPECT_EQ(t.addLanguage("es"), 3);
    // A column added later is filled for the rows already there: "Jouer" gets its built-in Spanish
    // text, "Coffre" an empty cell.
    EXPECT_EQ(t.rows[0].cells[3], "Jugar");
    EXPECT_EQ(t.rows[1].cells[3], "");
    EXPECT_TRUE(t.hasLanguage("es"));
    // Portuguese is among the built-in languages, but hasLanguage answers for the columns of this
    // table.
    EXPECT_FALSE(t.hasLanguage("pt"));
    EXPECT_EQ(languageDisplayName("de"), "Deutsch");
    EXPECT_EQ(languageDisplayName("xx"), "xx");
}

TEST(TranslationText, Placeholders) {
    // Numbers start at 1. A placeholder without a matching value stays visible in the text.
    EXPECT_EQ(replacePlaceholders("{1} sur {2}", {"3", "10"}), "3 sur 10");
    EXPECT_EQ(replacePlaceholders("{1} sur {2}", {"3"}), "3 sur {2}");
    EXPECT_EQ(replacePlaceholders("{1}{1}", {"{1}", "x"}), "{1}{1}") << "inserted text is not searched again";
    EXPECT_EQ(replacePlaceholders("rien", {"a", "b"}), "rien");
}

TEST(UserLocale, FromTheEnvironment) {
    // LC_ALL goes before LC_MESSAGES, and LC_MESSAGES before LANG; a variable set to nothing is
    // passed over like a missing one. The language is the part before the underscore in lower
    // case, so "EN_gb" gives "en". "C", "POSIX", a single letter or no value at all give "fr".
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, nullptr, "C", "fr"},
        {nullptr, nullptr, "POSIX", "fr"},       {nullptr, nullptr, "C.UTF-8", "fr"},
        {nullptr, nullptr, nullptr, "fr"},       {"", "", "pt_BR", "pt"},
        {"it_IT", nullptr, "de_DE", "it"},       {nullptr, "EN_gb", "de_DE", "en"},
        {nullptr, nullptr, "x", "fr"},
    };
    for (const Case& c : cases) {
        auto set = [](const char* name, const char* value) {
            // A null entry stands for a variable that is not set, which differs from one set to an
            // empty text. The final argument of 1 makes setenv replace the value of the case
            // before.
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(userLocaleLanguage(), c.expected) << (c.lang ? c.lang : "(none)");
    }
    // The environment belongs to the whole process. The values of the last case are removed so
    // that they do not choose the language of a test that runs later.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
}

}  // namespace
}  // namespace zv
