/*
 * Turns a key, which for the engine's own texts is the French wording, into text in the current
 * language, and reads, edits and writes a game's translation table as CSV. The table proper is the
 * list of language codes plus rows with one cell per code; rebuild derives the key index, the
 * current column and the built-in map from it, so every edit here ends in rebuild. A lookup tries
 * the game's table first, then the built-in texts, then shows the key itself. parseCsv restores
 * what quoteCsvCell escapes, and its report gives loadCsv the line numbers for its warnings.
 */
#include "ui/Localization.h"

#include <algorithm>
#include <cstdlib>

#include "core/Files.h"
#include "core/Log.h"
#include "core/Utf8.h"

namespace zv {

// fr (key), en, es, de, it, pt.
const char* const kBuiltinTexts[kBuiltinTextCount][kBuiltinLanguageCount] = {
    {"Jouer", "Play", "Jugar", "Spielen", "Gioca", "Jogar"},
    {"Continuer", "Continue", "Continuar", "Fortsetzen", "Continua", "Continuar"},
    {"Paramètres", "Settings", "Ajustes", "Einstellungen", "Impostazioni", "Configurações"},
    {"Crédits", "Credits", "Créditos", "Mitwirkende", "Crediti", "Créditos"},
    {"Quitter", "Quit", "Salir", "Beenden", "Esci", "Sair"},
    {"Reprendre", "Resume", "Reanudar", "Fortsetzen", "Riprendi", "Retomar"},
    {"Menu principal", "Main menu", "Menú principal", "Hauptmenü", "Menu principale", "Menu principal"},
    {"Pause", "Paused", "Pausa", "Pause", "Pausa", "Pausa"},
    {"Graphismes", "Graphics", "Gráficos", "Grafik", "Grafica", "Gráficos"},
    {"Son", "Audio", "Sonido", "Audio", "Audio", "Som"},
    {"Commandes", "Controls", "Controles", "Steuerung", "Comandi", "Controles"},
    {"Retour", "Back", "Volver", "Zurück", "Indietro", "Voltar"},
    {"Langue", "Language", "Idioma", "Sprache", "Lingua", "Idioma"},
    {"Plein écran", "Fullscreen", "Pantalla completa", "Vollbild", "Schermo intero", "Tela cheia"},
    {"Synchronisation verticale", "Vertical sync", "Sincronización vertical", "Vertikale Synchronisation",
     "Sincronizzazione verticale", "Sincronização vertical"},
    {"Qualité", "Quality", "Calidad", "Qualität", "Qualità", "Qualidade"},
    {"Basse", "Low", "Baja", "Niedrig", "Bassa", "Baixa"},
    {"Moyenne", "Medium", "Media", "Mittel", "Media", "Média"},
    {"Haute", "High", "Alta", "Hoch", "Alta", "Alta"},
    {"Ultra", "Ultra", "Ultra", "Ultra", "Ultra", "Ultra"},
    {"Luminosité", "Brightness", "Brillo", "Helligkeit", "Luminosità", "Brilho"},
    {"Volume général", "Master volume", "Volumen general", "Gesamtlautstärke", "Volume generale", "Volume geral"},
    {"Musique", "Music", "Música", "Musik", "Musica", "Música"},
    {"Effets", "Effects", "Efectos", "Effekte", "Effetti", "Efeitos"},
    {"Interface", "Interface", "Interfaz", "Oberfläche", "Interfaccia", "Interface"},
    {"Sensibilité de la souris", "Mouse sensitivity", "Sensibilidad del ratón", "Mausempfindlichkeit",
     "Sensibilità del mouse", "Sensibilidade do mouse"},
    {"Inverser l'axe vertical", "Invert vertical axis", "Invertir eje vertical", "Vertikale Achse umkehren",
     "Inverti asse verticale", "Inverter eixo vertical"},
    {"Rétablir les commandes", "Reset controls", "Restablecer controles", "Steuerung zurücksetzen",
     "Ripristina comandi", "Redefinir controles"},
    {"Appuyez…", "Press…", "Pulsa…", "Drücken…", "Premi…", "Pressione…"},
    {"Appuyez sur une touche, un bouton… (Échap : annuler)", "Press a key or a button… (Esc: cancel)",
     "Pulsa una tecla o un botón… (Esc: cancelar)", "Taste oder Knopf drücken… (Esc: abbrechen)",
     "Premi un tasto o un pulsante… (Esc: annulla)", "Pressione uma tecla ou um botão… (Esc: cancelar)"},
    {"(jeu exporté)", "(exported game)", "(juego exportado)", "(exportiertes Spiel)", "(gioco esportato)",
     "(jogo exportado)"},
    {"Échap : passer", "Esc: skip", "Esc: saltar", "Esc: überspringen", "Esc: salta", "Esc: pular"},
    {"Échap : retour", "Esc: back", "Esc: volver", "Esc: zurück", "Esc: indietro", "Esc: voltar"},
    {"Chargement…", "Loading…", "Cargando…", "Laden…", "Caricamento…", "Carregando…"},
    {"Fait avec", "Made with", "Hecho con", "Erstellt mit", "Creato con", "Feito com"},
    {"Fait avec Zorvan", "Made with Zorvan", "Hecho con Zorvan", "Erstellt mit Zorvan", "Creato con Zorvan",
     "Feito com Zorvan"},
    {"Avancer", "Forward", "Avanzar", "Vorwärts", "Avanti", "Avançar"},
    {"Reculer", "Backward", "Retroceder", "Rückwärts", "Indietro", "Recuar"},
    {"Gauche", "Left", "Izquierda", "Links", "Sinistra", "Esquerda"},
    {"Droite", "Right", "Derecha", "Rechts", "Destra", "Direita"},
    {"Sauter", "Jump", "Saltar", "Springen", "Salta", "Pular"},
    {"Courir", "Run", "Correr", "Rennen", "Corri", "Correr"},
    {"Interagir", "Interact", "Interactuar", "Interagieren", "Interagisci", "Interagir"},
    {"Tirer", "Shoot", "Disparar", "Schießen", "Spara", "Atirar"},
    {"Viser", "Aim", "Apuntar", "Zielen", "Mira", "Mirar"},
    {"Multijoueur", "Multiplayer", "Multijugador", "Mehrspieler", "Multigiocatore", "Multijogador"},
    {"Héberger une partie", "Host a game", "Crear una partida", "Spiel hosten", "Ospita una partita",
     "Hospedar uma partida"},
    {"Rejoindre une partie", "Join a game", "Unirse a una partida", "Spiel beitreten", "Unisciti a una partita",
     "Entrar em uma partida"},
    {"Rejoindre", "Join", "Unirse", "Beitreten", "Unisciti", "Entrar"},
    {"Adresse de l'hôte", "Host address", "Dirección del anfitrión", "Host-Adresse", "Indirizzo dell'host",
     "Endereço do anfitrião"},
    {"Parties sur le réseau local", "Games on the local network", "Partidas en la red local",
     "Spiele im lokalen Netzwerk", "Partite sulla rete locale", "Partidas na rede local"},
    {"Recherche…", "Searching…", "Buscando…", "Suche…", "Ricerca…", "Procurando…"},
    {"Connexion…", "Connecting…", "Conectando…", "Verbinde…", "Connessione…", "Conectando…"},
    {"Connexion impossible", "Connection failed", "No se pudo conectar", "Verbindung fehlgeschlagen",
     "Connessione non riuscita", "Falha na conexão"},
    {"Joueurs", "Players", "Jugadores", "Spieler", "Giocatori", "Jogadores"},
    {"Pseudo", "Nickname", "Apodo", "Spitzname", "Nickname", "Apelido"},
    {"Déconnecté de l'hôte", "Disconnected from host", "Desconectado del anfitrión", "Vom Host getrennt",
     "Disconnesso dall'host", "Desconectado do anfitrião"},
    // The rest of what the engine's own screens draw: settings rows and values,
    // the host and join screens, the default commands and tips, the achievement
    // toast and the names of inputs.
    {"Accessibilité", "Accessibility", "Accesibilidad", "Barrierefreiheit", "Accessibilità", "Acessibilidade"},
    {"Résolution de rendu", "Render resolution", "Resolución de renderizado", "Renderauflösung",
     "Risoluzione di rendering", "Resolução de renderização"},
    {"Taille de l'interface", "Interface size", "Tamaño de la interfaz", "Größe der Oberfläche",
     "Dimensione dell'interfaccia", "Tamanho da interface"},
    {"Taille des sous-titres", "Subtitle size", "Tamaño de los subtítulos", "Untertitelgröße",
     "Dimensione dei sottotitoli", "Tamanho das legendas"},
    {"Fond des sous-titres", "Subtitle background", "Fondo de los subtítulos", "Untertitelhintergrund",
     "Sfondo dei sottotitoli", "Fundo das legendas"},
    {"Daltonisme", "Colour blindness", "Daltonismo", "Farbenblindheit", "Daltonismo", "Daltonismo"},
    {"Aucun", "None", "Ninguno", "Keiner", "Nessuno", "Nenhum"},
    {"Protanopie (rouge)", "Protanopia (red)", "Protanopía (rojo)", "Protanopie (Rot)", "Protanopia (rosso)",
     "Protanopia (vermelho)"},
    {"Deutéranopie (vert)", "Deuteranopia (green)", "Deuteranopía (verde)", "Deuteranopie (Grün)",
     "Deuteranopia (verde)", "Deuteranopia (verde)"},
    {"Tritanopie (bleu)", "Tritanopia (blue)", "Tritanopía (azul)", "Tritanopie (Blau)", "Tritanopia (blu)",
     "Tritanopia (azul)"},
    {"Réduire les mouvements", "Reduce motion", "Reducir el movimiento", "Bewegung reduzieren", "Riduci il movimento",
     "Reduzir o movimento"},
    {"Sans flou de mouvement ni profondeur de champ.", "No motion blur or depth of field.",
     "Sin desenfoque de movimiento ni profundidad de campo.", "Ohne Bewegungsunschärfe und Tiefenunschärfe.",
     "Senza sfocatura di movimento né profondità di campo.", "Sem desfoque de movimento nem profundidade de campo."},
    {"Code de la partie", "Game code", "Código de la partida", "Spielcode", "Codice della partita",
     "Código da partida"},
    {"Code de la partie :", "Game code:", "Código de la partida:", "Spielcode:", "Codice della partita:",
     "Código da partida:"},
    {"Rejoindre par code", "Join by code", "Unirse con código", "Per Code beitreten", "Unisciti con codice",
     "Entrar com código"},
    {"Ouverture de la partie…", "Opening the game…", "Abriendo la partida…", "Spiel wird geöffnet…",
     "Apertura della partita…", "Abrindo a partida…"},
    {"Réseau indisponible", "Network unavailable", "Red no disponible", "Netzwerk nicht verfügbar",
     "Rete non disponibile", "Rede indisponível"},
    {"Partie complète", "Game full", "Partida completa", "Spiel voll", "Partita completa", "Partida cheia"},
    {"Relais non pris en charge", "Relay not supported", "Retransmisión no compatible", "Relay nicht unterstützt",
     "Relay non supportato", "Retransmissão não suportada"},
    {"Aller à gauche", "Move left", "Ir a la izquierda", "Nach links", "Vai a sinistra", "Ir para a esquerda"},
    {"Aller à droite", "Move right", "Ir a la derecha", "Nach rechts", "Vai a destra", "Ir para a direita"},
    {"Tirer / action", "Shoot / action", "Disparar / acción", "Schießen / Aktion", "Spara / azione",
     "Atirar / ação"},
    {"Astuce : Échap met le jeu en pause.", "Tip: Esc pauses the game.", "Consejo: Esc pausa el juego.",
     "Tipp: Esc pausiert das Spiel.", "Suggerimento: Esc mette in pausa il gioco.", "Dica: Esc pausa o jogo."},
    {"Astuce : les commandes se changent dans Paramètres.", "Tip: the controls can be changed in Settings.",
     "Consejo: los controles se cambian en Ajustes.", "Tipp: Die Steuerung lässt sich in den Einstellungen ändern.",
     "Suggerimento: i comandi si cambiano in Impostazioni.", "Dica: os controles são alterados em Configurações."},
    {"Succès obtenu", "Achievement unlocked", "Logro obtenido", "Erfolg freigeschaltet", "Obiettivo sbloccato",
     "Conquista obtida"},
    {"Espace", "Space", "Espacio", "Leertaste", "Spazio", "Espaço"},
    {"Entrée", "Enter", "Intro", "Eingabe", "Invio", "Enter"},
    {"Échap", "Esc", "Esc", "Esc", "Esc", "Esc"},
    {"Suppr", "Delete", "Supr", "Entf", "Canc", "Delete"},
    {"Maj", "Shift", "Mayús", "Umschalt", "Maiusc", "Shift"},
    {"Maj droite", "Right Shift", "Mayús derecha", "Umschalt rechts", "Maiusc destro", "Shift direito"},
    {"Ctrl", "Ctrl", "Ctrl", "Strg", "Ctrl", "Ctrl"},
    {"Ctrl droite", "Right Ctrl", "Ctrl derecha", "Strg rechts", "Ctrl destro", "Ctrl direito"},
    {"Début", "Home", "Inicio", "Pos1", "Home", "Home"},
    {"Fin", "End", "Fin", "Ende", "Fine", "End"},
    {"Page préc.", "Page Up", "Re Pág", "Bild auf", "Pag su", "Page Up"},
    {"Page suiv.", "Page Down", "Av Pág", "Bild ab", "Pag giù", "Page Down"},
    {"Clic gauche", "Left click", "Clic izquierdo", "Linksklick", "Clic sinistro", "Clique esquerdo"},
    {"Clic droit", "Right click", "Clic derecho", "Rechtsklick", "Clic destro", "Clique direito"},
    {"Clic molette", "Middle click", "Clic central", "Mittelklick", "Clic centrale", "Clique do meio"},
    {"Manette A", "Gamepad A", "Mando A", "Gamepad A", "Controller A", "Controle A"},
    {"Manette B", "Gamepad B", "Mando B", "Gamepad B", "Controller B", "Controle B"},
    {"Manette X", "Gamepad X", "Mando X", "Gamepad X", "Controller X", "Controle X"},
    {"Manette Y", "Gamepad Y", "Mando Y", "Gamepad Y", "Controller Y", "Controle Y"},
    {"Manette LB", "Gamepad LB", "Mando LB", "Gamepad LB", "Controller LB", "Controle LB"},
    {"Manette RB", "Gamepad RB", "Mando RB", "Gamepad RB", "Controller RB", "Controle RB"},
    {"Manette Start", "Gamepad Start", "Mando Start", "Gamepad Start", "Controller Start", "Controle Start"},
    {"Manette Back", "Gamepad Back", "Mando Back", "Gamepad Back", "Controller Back", "Controle Back"},
    {"Manette L3", "Gamepad L3", "Mando L3", "Gamepad L3", "Controller L3", "Controle L3"},
    {"Manette R3", "Gamepad R3", "Mando R3", "Gamepad R3", "Controller R3", "Controle R3"},
    {"Manette LT", "Gamepad LT", "Mando LT", "Gamepad LT", "Controller LT", "Controle LT"},
    {"Manette RT", "Gamepad RT", "Mando RT", "Gamepad RT", "Controller RT", "Controle RT"},
    {"Croix ↑", "D-pad ↑", "Cruceta ↑", "Steuerkreuz ↑", "Croce ↑", "Direcional ↑"},
    {"Croix ↓", "D-pad ↓", "Cruceta ↓", "Steuerkreuz ↓", "Croce ↓", "Direcional ↓"},
    {"Croix ←", "D-pad ←", "Cruceta ←", "Steuerkreuz ←", "Croce ←", "Direcional ←"},
    {"Croix →", "D-pad →", "Cruceta →", "Steuerkreuz →", "Croce →", "Direcional →"},
};

namespace {

// Names for display only: a code listed here need not have built-in texts, and languageDisplayName
// shows the bare code for one that is missing.
constexpr std::pair<const char*, const char*> kLanguageNames[] = {
    {"fr", "Français"}, {"en", "English"},    {"es", "Español"},    {"de", "Deutsch"}, {"it", "Italiano"},
    {"pt", "Português"}, {"nl", "Nederlands"}, {"pl", "Polski"},     {"ru", "Русский"}, {"uk", "Українська"},
    {"tr", "Türkçe"},   {"sv", "Svenska"},    {"ja", "日本語"},     {"zh", "中文"},    {"ko", "한국어"},
    {"ar", "العربية"},  {"cs", "Čeština"},    {"ro", "Română"},
};

// A game's table is menu and dialogue text: far below these, so anything
// larger is damage, and reading it would only cost memory.
constexpr uintmax_t kMaxTableBytes = uintmax_t{8} << 20;
// Measured in bytes, not characters. loadCsv cuts a longer text to this size but drops the row
// when it is the key that is too long.
constexpr size_t kMaxCellBytes = size_t{64} << 10;
// Every row holds one cell per column, so a header of thousands of separators
// would multiply the table.
constexpr size_t kMaxTableLanguages = 64;

// One pass over the first line, outside quotes, decides the separator.
char chooseSeparator(std::string_view text) {
    // Ties matter: commas must outnumber semicolons but only equal tabs, and tabs must outnumber
    // both. "cle;fr,en" has one of each and gives a semicolon; a line with no separator at all
    // gives one too.
    int semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    for (char c : text) {
        // A doubled quote flips the state twice and so leaves it unchanged, which means escaped
        // quotes need no case of their own. A line break inside quotes does not end the header
        // line.
        if (c == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '\r' || c == '\n') break;
        else if (c == ';') ++semicolons;
        else if (c == ',') ++commas;
        else if (c == '\t') ++tabs;
    }
    if (commas > semicolons && commas >= tabs) return ',';
    if (tabs > semicolons && tabs > commas) return '\t';
    return ';';
}

}  // namespace

// The result is also the column in kBuiltinTexts. Only an exact match counts, so "en" is found but
// "en-US" gives -1, and callers must test for that before indexing.
int builtinLanguageIndex(std::string_view code) {
    for (int i = 0; i < kBuiltinLanguageCount; ++i)
        if (code == kBuiltinLanguages[i]) return i;
    return -1;
}

// Maps each built-in French key to its row in kBuiltinTexts. The map is built on the first call
// and shared from then on; emplace keeps the first row if a key appears twice.
const std::unordered_map<std::string, int>& builtinKeyIndex() {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (int r = 0; r < kBuiltinTextCount; ++r) m.emplace(kBuiltinTexts[r][0], r);
        return m;
    }();
    return index;
}

// The returned reference can be the key argument itself, or a string held by the table or the
// built-in map. It must not outlive the caller's key, nor be kept across an edit, a load or a
// change of language.
const std::string& Localization::translate(const std::string& key) const {
    if (key.empty()) return key;
    if (auto it = keyIndex.find(key); it != keyIndex.end()) {
        const TranslationRow& row = rows[static_cast<size_t>(it->second)];
        // currentIndex is -1 when the table has no column for the current language; an empty cell
        // counts as not translated. In both cases the search goes on to the fallbacks below.
        if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < row.cells.size() &&
            !row.cells[static_cast<size_t>(currentIndex)].empty())
            return row.cells[static_cast<size_t>(currentIndex)];
        // A built-in key left empty shows the built-in text, not the first column.
        if (!builtinKeyIndex().contains(key) && !row.cells.empty() && !row.cells[0].empty()) return row.cells[0];
    }
    // This map holds only the current language's texts and is empty for a language without
    // built-in ones. A built-in key then comes out as itself, in French: with "ja" and no table,
    // "Jouer" stays "Jouer".
    if (auto it = builtin.find(key); it != builtin.end()) return it->second;
    return key;
}

// A leading @ is stripped before the lookup, so "@Jouer" and "Jouer" ask for the same key. A lone
// "@" is too short to name a key and is looked up as it stands; without a lookup function the text
// comes back untouched, @ included.
std::string translateShownText(const std::string& text,
                               const std::function<std::string(const std::string&)>& lookup) {
    if (!lookup) return text;
    if (text.size() >= 2 && text[0] == '@') return lookup(text.substr(1));
    return lookup(text);
}

// An empty code selects the table's first column, or French when there is no table. A code with no
// column is still kept as current: the built-in texts may cover it, and a column added later with
// addLanguage will be picked up.
void Localization::setLanguage(const std::string& code) {
    current = !code.empty() ? code : !codes.empty() ? codes[0] : std::string("fr");
    rebuild();
}

// Recomputes everything derived from rows, codes and current. It must run after a change to any of
// them, or translate would read stale row and column numbers.
void Localization::rebuild() {
    keyIndex.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Gives each row exactly one cell per language, so that a column number found in codes
        // fits every row.
        rows[i].cells.resize(codes.size());
        // Assignment lets the last of several rows with the same key win; the earlier ones stay in
        // rows, and saveCsv still writes them.
        keyIndex[rows[i].key] = static_cast<int32_t>(i);
    }
    currentIndex = -1;
    // There is no break, so the last column wins when a code is repeated, which is what the
    // warning in loadCsv announces.
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == current) currentIndex = static_cast<int>(i);
    builtin.clear();
    if (const int lang = builtinLanguageIndex(current); lang >= 0)
        for (int r = 0; r < kBuiltinTextCount; ++r) builtin.emplace(kBuiltinTexts[r][0], kBuiltinTexts[r][lang]);
}

// Returns the row of an existing key unchanged, or appends a new one. The reference points into
// rows, so adding another key or loading a table can invalidate it.
TranslationRow& Localization::addKey(const std::string& key) {
    if (auto it = keyIndex.find(key); it != keyIndex.end() && it->second >= 0)
        return rows[static_cast<size_t>(it->second)];
    TranslationRow row{key, std::vector<std::string>(codes.size())};
    // The first column is taken as the language the keys are written in, so its text starts out
    // equal to the key.
    if (!codes.empty()) row.cells[0] = key;
    const auto builtinRow = builtinKeyIndex().find(key);
    if (builtinRow != builtinKeyIndex().end()) {
        // Starts at 1 to leave the first column as the key. With columns fr, en, ja, adding
        // "Jouer" gives "Jouer", "Play" and an empty cell, as Japanese has no built-in texts.
        for (size_t c = 1; c < codes.size(); ++c)
            if (const int lang = builtinLanguageIndex(codes[c]); lang >= 0)
                row.cells[c] = kBuiltinTexts[builtinRow->second][lang];
    }
    rows.push_back(std::move(row));
    // Indexes the new row. It resizes cells but does not add or remove rows, so the last row is
    // still the new one afterwards.
    rebuild();
    return rows.back();
}

// Returns the column of the language, whether found or just added, and -1 for an empty code.
// Asking twice for the same code adds nothing and leaves the cells as they are.
int Localization::addLanguage(const std::string& code) {
    if (code.empty()) return -1;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == code) return static_cast<int>(i);
    codes.push_back(code);
    const int lang = builtinLanguageIndex(code);
    for (TranslationRow& row : rows) {
        row.cells.resize(codes.size());
        // A language without built-in texts still gets its column, with every cell empty; the
        // resize above has to come first for that reason.
        if (lang < 0) continue;
        if (auto it = builtinKeyIndex().find(row.key); it != builtinKeyIndex().end())
            row.cells.back() = kBuiltinTexts[it->second][lang];
    }
    // Needed even though no key changed: the new column may be the current language, chosen before
    // the table had it.
    rebuild();
    return static_cast<int>(codes.size()) - 1;
}

bool Localization::hasLanguage(const std::string& code) const {
    for (const std::string& c : codes)
        if (c == code) return true;
    return false;
}

// Without a table the choice is the built-in languages; with one it is the table's columns alone,
// even if they are fewer.
std::vector<std::string> Localization::languages() const {
    if (!codes.empty()) return codes;
    return {std::begin(kBuiltinLanguages), std::end(kBuiltinLanguages)};
}

bool Localization::loadCsv(const std::filesystem::path& path) {
    // The old table goes before anything is read, so a failed load leaves an empty table rather
    // than the previous one. The built-in map is not touched on those paths and goes on serving
    // the current language.
    codes.clear();
    rows.clear();
    keyIndex.clear();
    currentIndex = -1;
    const std::string name = pathToUtf8(path);
    std::error_code error;
    // The size is checked before the file is read into memory. If it can't be obtained, the check
    // is skipped and the outcome is left to the read below.
    if (const uintmax_t bytes = std::filesystem::file_size(path, error); !error && bytes > kMaxTableBytes) {
        log(LogLevel::Warn, "Traductions : {} dépasse {} Mo ({} octets), table ignorée", name,
            kMaxTableBytes >> 20, bytes);
        return false;
    }
    const std::optional<std::string> text = readTextFile(path);
    if (!text) return false;
    CsvReport report;
    std::vector<std::vector<std::string>> records = parseCsv(*text, &report);
    // The header needs the key column and at least one language. A header with no rows under it is
    // accepted and loads as a table of zero texts.
    if (records.empty() || records[0].size() < 2) {
        log(LogLevel::Warn, "Traductions : {} vide ou mal formé (attendu : cle;fr;en…)", name);
        return false;
    }
    if (report.reopenedQuoteLine > 0)
        log(LogLevel::Warn, "Traductions : {} : guillemet jamais fermé ligne {}, lu comme un caractère ordinaire",
            name, report.reopenedQuoteLine);
    // A file cut inside a quoted key leaves a key nothing will ever match.
    if (report.cutQuoteLine > 0 && report.cutQuoteField == 0 && records.size() > 1) {
        log(LogLevel::Warn, "Traductions : {} : fichier coupé dans une clé entre guillemets ligne {}, ligne ignorée",
            name, report.cutQuoteLine);
        // The cut record is the last one, because the open quote ran to the end of the text. The
        // test on the record count keeps the header from being removed here.
        records.pop_back();
    } else if (report.cutQuoteLine > 0 && records.size() > 1) {
        log(LogLevel::Warn, "Traductions : {} : fichier coupé dans un texte entre guillemets ligne {}, gardé tel quel",
            name, report.cutQuoteLine);
    }
    std::vector<std::string>& header = records[0];
    if (header.size() - 1 > kMaxTableLanguages) {
        log(LogLevel::Warn, "Traductions : {} : {} colonnes de langue, seules les {} premières sont lues", name,
            header.size() - 1, kMaxTableLanguages);
        // One more than the limit, because the first cell is the key column: 64 languages make 65
        // cells. The rows lose their surplus cells further down, where only codes.size() of them
        // are copied.
        header.resize(kMaxTableLanguages + 1);
    }
    // The title of the first column is not checked, so the key column may have any heading.
    codes.assign(header.begin() + 1, header.end());
    // Searches only the columns to the left of this one, so a hit means a repeat. Empty codes are
    // passed over, and one warning is enough, hence the break.
    for (size_t c = 0; c < codes.size(); ++c)
        if (!codes[c].empty() && std::find(codes.begin(), codes.begin() + static_cast<ptrdiff_t>(c), codes[c]) !=
                                     codes.begin() + static_cast<ptrdiff_t>(c)) {
            log(LogLevel::Warn, "Traductions : {} : la langue « {} » figure deux fois dans l'en-tête, la dernière "
                "colonne l'emporte", name, codes[c]);
            break;
        }
    // Each kind of problem is counted and only its first line kept, so a badly damaged table logs
    // one summary per kind instead of a warning per row.
    int ragged = 0, raggedLine = 0, overlong = 0, longLine = 0;
    size_t raggedCount = 0;
    for (size_t r = 1; r < records.size(); ++r) {
        std::vector<std::string>& record = records[r];
        // A row without a key could not be looked up, so it is left out before the checks below
        // and does not count as ragged.
        if (record.empty() || record[0].empty()) continue;
        // recordLines runs parallel to the records, header included, so the same index serves
        // both. A record can span several lines through quoted breaks, which is why its index
        // can't stand in for its line.
        const int line = r < report.recordLines.size() ? report.recordLines[r] : 0;
        // The counter moves only when the sizes differ, and the comparison with 0 picks out the
        // first such row. The row itself is still loaded.
        if (record.size() != header.size() && ragged++ == 0) {
            raggedLine = line;
            raggedCount = record.size();
        }
        bool keyTooLong = false;
        for (size_t f = 0; f < record.size(); ++f) {
            if (record[f].size() <= kMaxCellBytes) continue;
            if (overlong++ == 0) longLine = line;
            // Only cell 0 is the key. A shortened text is still of use, but a shortened key would
            // no longer equal the one being looked up, so the row is skipped after the loop.
            keyTooLong |= f == 0;
            truncateUtf8(record[f], kMaxCellBytes);
        }
        if (keyTooLong) continue;
        TranslationRow row{std::move(record[0]), std::vector<std::string>(codes.size())};
        // Cell c comes from record cell c + 1, past the key. Under a header "cle;fr;en;es", the
        // row "Jouer;Jouer;Play" leaves es empty and translate falls back for it; cells beyond the
        // header are dropped.
        for (size_t c = 0; c < codes.size() && c + 1 < record.size(); ++c) row.cells[c] = std::move(record[c + 1]);
        rows.push_back(std::move(row));
    }
    if (ragged > 0)
        log(LogLevel::Warn, "Traductions : {} : {} ligne(s) sans autant de cellules que l'en-tête, la première "
            "ligne {} ({} au lieu de {})", name, ragged, raggedLine, raggedCount, header.size());
    if (overlong > 0)
        log(LogLevel::Warn, "Traductions : {} : {} cellule(s) de plus de {} Kio, la première ligne {} (texte coupé, "
            "clé trop longue : ligne ignorée)", name, overlong, kMaxCellBytes >> 10, longLine);
    rebuild();
    // Carries the language chosen before the load over to the new table. If none was set, this is
    // where the table's first column becomes current.
    setLanguage(current);
    log(LogLevel::Info, "Traductions : {} textes, {} langue(s)", rows.size(), codes.size());
    return true;
}

bool Localization::saveCsv(const std::filesystem::path& path) const {
    // The byte order mark marks the file as UTF-8, and parseCsv strips it again. The literal is
    // split in two because "c" is a hexadecimal digit: joined up, it would be read as part of the
    // last escape.
    std::string text = "\xEF\xBB\xBF" "cle";
    for (const std::string& code : codes) text.append(";").append(quoteCsvCell(code));
    text += "\r\n";
    for (const TranslationRow& row : rows) {
        text += quoteCsvCell(row.key);
        // Counts by languages rather than by the row's own cells, so each line has as many cells
        // as the header even if a row is short. The separator is a semicolon whatever the loaded
        // file used.
        for (size_t c = 0; c < codes.size(); ++c) {
            text += ';';
            if (c < row.cells.size()) text += quoteCsvCell(row.cells[c]);
        }
        text += "\r\n";
    }
    // Written under a temporary name and renamed: a crash never leaves half a table.
    return writeFileAtomically(path, text.data(), text.size());
}

// Reads character by character, with quoted telling whether separators and line breaks are plain
// text. Blank lines yield no record, rows may differ in length, and the report may be null. A
// quote left open at the end may send the reader back once to just after that quote.
std::vector<std::vector<std::string>> parseCsv(std::string_view text, CsvReport* report) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const char sep = chooseSeparator(text);
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> record;
    std::string field;
    // content tells an empty line from a record whose only cell is empty: a line holding just ""
    // yields one record with one empty cell, a blank line yields none.
    bool content = false, quoted = false, reopened = false;
    int line = 1, recordLine = 1, quoteLine = 0;
    size_t quoteAt = 0, fieldAtQuote = 0;
    auto endRecord = [&] {
        if (content || !field.empty()) {
            record.push_back(std::move(field));
            out.push_back(std::move(record));
            if (report) report->recordLines.push_back(recordLine);
        }
        // Both were possibly moved from above, which leaves their value unspecified, so they are
        // cleared before reuse.
        field.clear();
        record.clear();
        content = false;
    };
    // Must be called before the current character changes the state, since it recognises a
    // record's start by nothing having been gathered yet. The line is thus the one where the
    // record begins, even if a quoted cell carries it further.
    auto startsRecord = [&] {
        if (!content && field.empty() && record.empty()) recordLine = line;
    };
    size_t i = 0;
    while (true) {
        if (i >= text.size()) {
            if (!quoted) break;
            // A line break after the open quote suggests a stray quote that swallowed the
            // following rows; without one, the text simply stops inside its last cell. Only the
            // second case is reported as a cut.
            const bool swallowed = text.find_first_of("\r\n", quoteAt + 1) != std::string_view::npos;
            if (!swallowed || reopened) {
                if (report && !swallowed) {
                    report->cutQuoteLine = quoteLine;
                    report->cutQuoteField = record.size();
                }
                break;
            }
            // Only once: a second open quote keeps what it holds, so a text
            // of lone quotes cannot make the reader start over and over.
            reopened = true;
            if (report) report->reopenedQuoteLine = quoteLine;
            // Undoes what was read since the quote and puts the quote back as an ordinary
            // character. For a second line Jouer;"Play followed by a third line Son;Audio, the
            // cell becomes "Play with its quote, and Son;Audio is read again as a record of its
            // own. Earlier cells need no undoing, since nothing is added to record inside quotes.
            field.resize(fieldAtQuote);
            field += '"';
            quoted = false;
            line = quoteLine;
            i = quoteAt + 1;
            continue;
        }
        const char c = text[i];
        // Counts CR LF as one break, at the LF, and a lone CR as one too. This is used only within
        // quotes, where breaks are kept in the text but must still advance the line number.
        const bool lineBreak = c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
        if (quoted) {
            if (c != '"') {
                field += c;
                line += lineBreak ? 1 : 0;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                // The cell does not end here, only the quoting: characters up to the next
                // separator are appended, so "a"b reads as ab.
                quoted = false;
            }
        } else if (c == '"') {
            startsRecord();
            quoted = true;
            content = true;
            // Position, line and field length together are the point to return to if this quote is
            // never closed. The length is not always 0, because a quote can also open in the
            // middle of a cell.
            quoteAt = i;
            quoteLine = line;
            fieldAtQuote = field.size();
        } else if (c == sep) {
            startsRecord();
            record.push_back(std::move(field));
            field.clear();
            // Keeps the empty cell after a trailing separator: "Jouer;" gives two cells, the
            // second one empty.
            content = true;
        } else if (c == '\r' || c == '\n') {
            // Steps onto the LF so that CR LF ends one record, not two; the increment at the end
            // of the loop then passes it.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRecord();
            ++line;
        } else {
            startsRecord();
            field += c;
            content = true;
        }
        ++i;
    }
    // Stores a last line that has no line break. After a final break nothing is pending and no
    // record is added.
    endRecord();
    return out;
}

// Quotes a cell only when it must: a"b becomes "a""b", and a plain word is returned as is. Commas
// and tabs do not trigger quoting, because saveCsv separates with semicolons.
std::string quoteCsvCell(const std::string& text) {
    if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string languageDisplayName(const std::string& code) {
    for (const auto& [c, name] : kLanguageNames)
        if (code == c) return name;
    return code;
}

// Gives the two-letter language of the user's locale, or "fr" when nothing usable is set:
// "en_US.UTF-8" gives "en". The result need not be a language that has texts.
std::string userLocaleLanguage() {
    // The POSIX order of precedence for message texts; an empty variable counts as unset.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    if (!name) return "fr";
    const std::string_view locale(name);
    // These name the neutral locale, not a language. Without the test, "POSIX" would pass the
    // letter check below and come out as "po".
    if (locale == "C" || locale == "POSIX" || locale.starts_with("C.") || locale.starts_with("C@")) return "fr";
    std::string code;
    for (char c : locale.substr(0, 2)) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return "fr";
        code += c;
    }
    // A one-letter value passes the loop, so the length has to be checked as well.
    return code.size() == 2 ? code : "fr";
}

// Placeholders count from 1, so {1} takes args[0]. Those without an argument stay in the text, and
// arguments without a placeholder are ignored. The closing brace is part of the search, so {1}
// does not match within {10}.
std::string replacePlaceholders(std::string text, const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string placeholder = "{" + std::to_string(i + 1) + "}";
        // The search resumes after the inserted text, so an argument that contains its own
        // placeholder can't loop forever. A higher number inside an argument is still replaced by
        // a later pass: "{1}" with the arguments "{2}" and "x" ends as "x".
        for (size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + args[i].size())) {
            text.replace(at, placeholder.size(), args[i]);
        }
    }
    return text;
}

}  // namespace zv
