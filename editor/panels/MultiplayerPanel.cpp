// The "Multijoueur" window: the project's multiplayer settings, saved on
// every change, and a test game hosted, joined or left while playing.
#include "editor/panels/MultiplayerPanel.h"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/panels/ProjectWindow.h"
#include "editor/panels/WindowLayout.h"
#include "net/Network.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {
// Copies the network's live values into a readout, makes display texts from plain values, and
// draws the project settings followed by a test game. Setting edits go straight into the engine's
// project and raise one shared flag, so a frame saves at most once, after the table. The state
// then picks one of three lower parts: a hint, the running game with its players, or the host and
// join buttons. A readout borrows its player list by pointer from the Network, so it must not
// outlive that object.
NetworkReadout readNetwork(const Network& network) {
    NetworkReadout r;
    r.state = static_cast<uint8_t>(network.state);
    r.localId = network.localId;
    r.players = &network.players;
    r.status = network.lastError;
    r.sentPerSecond = network.sentPerSecond;
    r.receivedPerSecond = network.receivedPerSecond;
    r.entities = network.netEntityCount;
    return r;
}

// The state is the index, so the names must keep the order of NetState's values. The bound stops a
// larger value reading past the array: min(7, 3) gives 3.
const char* netStateName(uint8_t state) {
    static const char* const kNames[] = {"Hors ligne", "Hébergement", "Connexion…", "Connecté"};
    return kNames[std::min<uint8_t>(state, 3)];
}

bool netOnline(uint8_t state) {
    return state == static_cast<uint8_t>(NetState::Hosting) || state == static_cast<uint8_t>(NetState::Connected);
}

std::string netTrafficLine(const NetworkReadout& net) {
    return fmt::format("{} objets synchronisés · envoi {:.1f} Ko/s · réception {:.1f} Ko/s", net.entities,
                       double(net.sentPerSecond) / 1024.0, double(net.receivedPerSecond) / 1024.0);
}

uint32_t netMarkedPlayer(const NetworkReadout& net) { return netOnline(net.state) ? net.localId : 1; }

std::string netPlayerLabel(const PlayerInfo& player, uint32_t marked) {
    return player.name + (player.id == marked ? "  (vous)" : "");
}

std::string netEntityLine(uint8_t state, uint64_t netId, uint32_t owner, bool mine) {
    if (!netOnline(state)) return "Synchronisé entre les joueurs pendant une partie en ligne.";
    return fmt::format("N° réseau {} · joueur {}{}", netId, owner, mine ? " (à vous)" : "");
}

// Clamping comes before the narrowing cast, which would otherwise wrap: 70000 becomes 65534 here,
// not 4464. Zero and negative input become 1024.
uint16_t clampNetPort(int value) { return static_cast<uint16_t>(std::clamp(value, 1024, 65534)); }

void Editor::drawMultiplayerPanel() {
    // The window's own state, for the run: the prefab files listed every 3 s
    // (first on the first frame) and the join address.
    static std::vector<std::string> prefabs;
    static float relist = 0.0f;
    static std::string address = "127.0.0.1";

    placeToolWindow("Multijoueur", 400, 420, 11);
    if (!ImGui::Begin("Multijoueur", &showMultiplayer)) {
        ImGui::End();
        return;
    }
    wrappedText(
        "Un joueur héberge la partie, les autres la rejoignent (même réseau, ou adresse IP avec le port ouvert). "
        "Ajoutez « Héberger » et « Rejoindre » au menu principal (Démarrage et menus du jeu), et le composant "
        "Réseau aux objets à synchroniser.");
    // The countdown runs only while the window's contents are drawn, so a collapsed window lists
    // no files. It restarts at 3 s whatever the overshoot, so one long frame costs one listing.
    relist -= m_engine.frameDt;
    if (relist <= 0.0f) {
        prefabs = listAssetFiles(m_engine, {".zvprefab"});
        relist = 3.0f;
    }

    ProjectSettings& project = m_engine.project;
    bool changed = false;
    if (propertyTable("netp")) {
        // `|=` evaluates its right side even when the flag is already set; `||` would skip drawing
        // a later field in the frame of an edit.
        changed |= propertyNameCombo("Personnage joueur", project.playerPrefab, prefabs, "(aucun)");
        // propertyLabel leaves an ImGui id pushed, which the PopID after the field removes. This
        // pairing lets two fields share the name ##v without clashing.
        propertyLabel("Joueurs max.");
        int players = static_cast<int>(project.maxPlayers);
        if (ImGui::SliderInt("##v", &players, 2, 32, "%d")) {
            // Ctrl+click on a slider lets a value be typed past its ends, so the result is clamped
            // before the unsigned cast: 50 is stored as 32 and -1 as 2.
            project.maxPlayers = static_cast<uint32_t>(std::clamp(players, 2, 32));
            changed = true;
        }
        ImGui::PopID();
        propertyLabel("Port");
        int port = project.port;
        if (ImGui::InputInt("##v", &port, 0, 0)) {
            project.port = clampNetPort(port);
            changed = true;
        }
        ImGui::PopID();
        propertyLabel("Relais (parties par code)");
        changed |= shortStringField("##relay", project.relay);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Adresse d'un serveur relais, suivie au besoin de « :port » (par exemple "
                              "relais.example.org:27970).\nVide : partie directe par IP (port à ouvrir chez "
                              "l'hôte).");
        ImGui::PopID();
        ImGui::EndTable();
    }
    // The settings stay in memory when the file cannot be written; the next change writes them again.
    if (changed) saveProjectWithStatus(*this, m_engine, nullptr);
    helpText("Le personnage joueur apparaît sur les entités nommées « Apparition… ».");

    ImGui::SeparatorText("Essai");
    Network* network = m_engine.network.get();
    // Without a Network the default readout gives state 0 and no players, so the state line still
    // has something to show. The numbers are a snapshot: a click on a button below reaches the
    // state text on the next frame at the earliest.
    const NetworkReadout net = network ? readNetwork(*network) : NetworkReadout{};
    ImGui::Text("État : %s", netStateName(net.state));
    if (!net.status.empty()) ImGui::TextColored(guiColor(kFailureColor), "%s", net.status.c_str());
    if (!m_engine.playing || !network) {
        helpText("Lancez la partie (▶) pour héberger ou rejoindre.");
    } else if (net.state != static_cast<uint8_t>(NetState::Offline)) {
        if (ImGui::Button("Quitter la partie en ligne")) network->leave();
        helpText(netTrafficLine(net).c_str());
        const uint32_t marked = netMarkedPlayer(net);
        // The list scrolls within what is left of the window, so its last rows
        // never lie past the window's bottom; a few rows at least.
        const float rows = ImGui::GetTextLineHeightWithSpacing() * 3.0f;
        // With rows of 20 px the floor is 60: 35 px left gives 60, 300 px left gives 300.
        const float height = std::max(ImGui::GetContentRegionAvail().y, rows);
        if (net.players && ImGui::BeginTable("players", 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_ScrollY, {0, height})) {
            for (const PlayerInfo& player : *net.players) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%u", player.id);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(netPlayerLabel(player, marked).c_str());
            }
            ImGui::EndTable();
        }
    } else {
        WrapRow row;
        if (row.button("Héberger")) network->host(project.port, project.maxPlayers);
        row.place(140);
        ImGui::SetNextItemWidth(140);
        shortStringField("##addr", address);
        // The port comes from the project settings above, as it does for hosting. The address
        // lives only in the static: its field does not raise `changed`, so editing it saves
        // nothing.
        if (row.button("Rejoindre")) network->join(address, project.port);
        helpText("Astuce : lancez deux fois le jeu exporté sur le même PC pour essayer.");
    }
    ImGui::End();
}

}  // namespace zv
