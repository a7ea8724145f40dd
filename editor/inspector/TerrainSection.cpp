// "Terrain": the brush the viewport applies and its settings, the whole-grid
// actions, the terrain's size, resolution and look, and its collisions. The
// grids and files are the terrain system's; this only drives them.
#include "editor/inspector/TerrainSection.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "assets/AssetManager.h"
#include "core/Files.h"
#include "ecs/Components.h"
#include "ecs/TerrainComponent.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "editor/tools/FeatureOverlays.h"
#include "platform/FileDialog.h"
#include "render/terrain/TerrainData.h"
#include "render/terrain/TerrainSystem.h"
#include "runtime/Engine.h"

namespace zv {

namespace {

// The lattice value of a corner hash, in [0, 1].
float latticeValue(uint32_t h) {
    // Mixes the high bits down, multiplies modulo 2^32, mixes again and keeps the low 16 bits.
    // Dividing by 65535 makes both ends reachable: 0 gives 0.0 and 0xFFFF gives 1.0.
    const uint32_t t = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((t ^ (t >> 16)) & 0xFFFFu) / 65535.0f;
}

// Stays between a and b while t is in [0, 1]: lerp(2, 6, 0.25) is 3.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

// One octave's value noise at (x, z), in [0, 1].
float valueNoise(float x, float z, uint32_t octaveSeed) {
    // floor rather than truncation, so negative coordinates keep a fraction in [0, 1): x = -0.25
    // lies in cell -1 at fraction 0.75.
    const float fxi = std::floor(x), fzi = std::floor(z);
    // Wrapping like the hash does: far points repeat the lattice rather than overflow.
    const uint32_t xi = static_cast<uint32_t>(static_cast<int32_t>(fxi));
    // Going through int32_t turns cell -1 into 0xFFFFFFFF, which the unsigned arithmetic below
    // treats as minus one.
    const uint32_t zi = static_cast<uint32_t>(static_cast<int32_t>(fzi));
    const float fx = x - fxi, fz = z - fzi;
    // Smoothstep weights, 3f² - 2f³: flat at both ends, so the slope does not break where cells
    // meet. A fraction of 0.25 becomes 0.15625.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sz = fz * fz * (3.0f - 2.0f * fz);
    // Linear in xi and zi, so adding a multiplier gives the hash of the next corner along that
    // axis. Neighbouring cells thus compute equal values for the corners they share, even across
    // the 32-bit wrap.
    const uint32_t h = xi * 374761393u + zi * 668265263u - octaveSeed;
    const float w00 = latticeValue(h), w10 = latticeValue(h + 374761393u);
    const float w01 = latticeValue(h + 668265263u), w11 = latticeValue(h + 374761393u + 668265263u);
    // Blends along x on both edges of the cell, then along z. A mix of four values in [0, 1] stays
    // in that range, which the height bound of the hills relies on.
    return lerp(lerp(w00, w10, sx), lerp(w01, w11, sx), sz);
}

// Files listed as objects the brush can place.
const std::vector<std::string_view> kDecorExtensions = {".zvprefab", ".glb", ".gltf", ".fbx", ".obj"};
constexpr const char* kImageFilter = "Images|*.png;*.jpg;*.jpeg;*.tga;*.bmp";
constexpr const char* kLayerNames[4] = {"Couche 1 (base)", "Couche 2", "Couche 3", "Couche 4"};
constexpr int32_t kResolutions[] = {64, 128, 256, 512, 1024};

// The brush buttons, the active one in the pressed colour; pressing it again
// puts the brush down.
void drawBrushButtons(Editor& editor) {
    ImGui::TextUnformatted("Pinceau");
    WrapRow row;
    for (int32_t k = 0; k < 6; ++k) {
        // terrainTool is 0 for no brush and otherwise the TerrainTool value plus one, so tool 0 is
        // stored as 1.
        const bool active = editor.terrainTool == k + 1;
        // active was read before the button could change terrainTool, so the push here and the pop
        // below stay paired on the frame of a click.
        if (active) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (row.button(terrainToolName(static_cast<TerrainTool>(k)))) editor.terrainTool = active ? 0 : k + 1;
        if (active) ImGui::PopStyleColor();
    }
}

void drawLayerChoice(Editor& editor, const TerrainComponent& t) {
    propertyLabel("Couche");
    WrapRow row;
    for (int32_t i = 0; i < 4; ++i) {
        // Reserves the swatch's width of 28 so the row can wrap; keep it equal to the button size
        // below.
        row.place(28);
        // The four swatches share the label "##c", so the layer index has to tell them apart.
        ImGui::PushID(i);
        const Vec3& c = t.layers[static_cast<size_t>(i)].color;
        if (ImGui::ColorButton("##c", {c.x, c.y, c.z, 1.0f}, ImGuiColorEditFlags_NoTooltip, {28, 28}))
            editor.brushLayer = i;
        // Tested after the click, so the outline moves within the same frame. The rectangle is
        // that of the last item, so no other widget may come between the button and this.
        if (editor.brushLayer == i) {
            const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddRect({lo.x - 2, lo.y - 2}, {hi.x + 2, hi.y + 2}, IM_COL32(90, 170, 255, 255),
                                                2.0f, 0, 2.0f);
        }
        ImGui::PopID();
    }
    // Closes the scope opened by propertyLabel; the ones of the swatches are already closed.
    ImGui::PopID();
}

// The placeable objects, listed when their row shows after a frame without it
// (first shown, tool changed back, inspector reopened or unfolded): a listing
// walks the asset folder, too slow for every frame.
const std::vector<std::string>& decorObjects(Engine& engine) {
    static std::vector<std::string> objects;
    // -2 and not -1, since at frame 0 a start of -1 would look like the previous frame and skip
    // the first listing.
    static int lastFrame = -2;
    const int now = ImGui::GetFrameCount();
    // Shown at frames 100 and 101, the list is reused; shown next at 105, it is read again. The
    // second test lets another call in the same frame reuse it as well.
    if (lastFrame != now - 1 && lastFrame != now) objects = listAssetFiles(engine, kDecorExtensions);
    lastFrame = now;
    return objects;
}

void drawBrushSettings(Editor& editor, Engine& engine, const TerrainComponent& t) {
    if (editor.terrainTool == 0) return;
    // Undoes the +1 of the buttons; valid only after the test for 0 above.
    const auto tool = static_cast<TerrainTool>(editor.terrainTool - 1);
    if (propertyTable("brush")) {
        propertySlider("Rayon", &editor.brushRadius, 0.5f, 60.0f, "%.1f m", ImGuiSliderFlags_Logarithmic);
        propertySlider("Force", &editor.brushStrength, 0.01f, 2.0f, "%.2f");
        // The rows from here on depend on the tool: a target height for Flatten, a layer for
        // Paint, an object and its density for PlaceObjects.
        if (tool == TerrainTool::Flatten)
            propertyDrag("Hauteur", &editor.brushHeight, 0.05f, -1000.0f, 1000.0f, "%.2f m");
        if (tool == TerrainTool::Paint) drawLayerChoice(editor, t);
        if (tool == TerrainTool::PlaceObjects) {
            propertyNameCombo("Objet", editor.decorObject, decorObjects(engine), "(choisir)");
            propertySlider("Densité", &editor.decorDensity, 0.01f, 2.0f, "%.2f / m²", ImGuiSliderFlags_Logarithmic);
        }
        ImGui::EndTable();
    }
    helpText("Clic gauche dans la vue. Maj : inverse (creuser / effacer). Ctrl+clic : prend la hauteur (Aplanir).");
}

// The three buttons share one pair of copies in the editor: the last two fill it before they
// overwrite the grid, the first reads it back. strokeSplat has one four-weight entry per point
// while t.splat is flat, so a 64 × 64 grid means 4096 entries against 16384 values.
void drawGridActions(Editor& editor, Entity e, TerrainComponent& t) {
    // Copies of another grid size (the resolution changed since) would take the heightfield away.
    const bool copiesFit = editor.strokeEntity == e && !editor.strokeHeights.empty() &&
                           editor.strokeHeights.size() == t.heights.size() &&
                           editor.strokeSplat.size() * 4 == t.splat.size();
    WrapRow row;
    // The button stands first in the test so that it is drawn even without fitting copies; a click
    // then does nothing. Restoring leaves the copies in place.
    if (row.smallButton("Annuler le dernier coup") && copiesFit) {
        t.heights = editor.strokeHeights;
        // Entry p lands on t.splat[4p] to t.splat[4p + 3]: point 10 fills 40 to 43.
        for (size_t p = 0; p < editor.strokeSplat.size(); ++p)
            std::copy_n(editor.strokeSplat[p].begin(), 4, t.splat.begin() + static_cast<std::ptrdiff_t>(p * 4));
        // splatDirty is set here because the weights came back too; the hills and the flattening
        // touch heights alone and leave it out.
        t.rebuildAll = t.splatDirty = t.modified = true;
    }
    // The hills are written point by point over the grid, which must be there.
    const bool grid = t.hasHeights();
    ImGui::BeginDisabled(!grid);
    if (row.smallButton("Collines au hasard") && grid) {
        // Must precede the new heights, or there would be no earlier grid for "Annuler le dernier
        // coup" to restore.
        takeStrokeCopies(editor, e, t);
        static std::random_device source;
        // A new seed is drawn on each click, so pressing again gives other hills.
        t.heights = randomHillHeights(t.resolution, t.size, source());
        t.rebuildAll = t.modified = true;
    }
    ImGui::EndDisabled();
    if (row.smallButton("Tout aplanir")) {
        takeStrokeCopies(editor, e, t);
        // Needs no disabling like the hills: filling an empty grid writes nothing.
        std::fill(t.heights.begin(), t.heights.end(), 0.0f);
        t.rebuildAll = t.modified = true;
    }
}

void drawResolution(TerrainComponent& t) {
    propertyLabel("Résolution");
    const std::string preview = fmt::format("{} × {} points", t.resolution, t.resolution);
    if (ImGui::BeginCombo("##res", preview.c_str())) {
        for (const int32_t r : kResolutions) {
            const std::string item = fmt::format("{} × {}", r, r);
            // Selectable comes first so each entry is drawn. Picking the current resolution, or
            // any while there are no heights, changes nothing.
            if (!ImGui::Selectable(item.c_str(), r == t.resolution) || r == t.resolution || !t.hasHeights()) continue;
            // Both grids are resampled from the old resolution a, so it is taken before
            // t.resolution changes. Heights, weights and resolution must change together, as the
            // grids are read by that count.
            const auto a = static_cast<uint32_t>(t.resolution), n = static_cast<uint32_t>(r);
            t.heights = resampleHeights(t.heights, a, n);
            t.splat = resampleSplatWeights(t.splat, a, n);
            t.resolution = r;
            t.rebuildAll = t.splatDirty = t.modified = true;
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void drawProperties(TerrainComponent& t) {
    if (propertyTable("terrain")) {
        if (propertyDrag("Taille", &t.size, 1.0f, 8.0f, 8192.0f, "%.0f m")) {
            if (!(t.size >= 8.0f)) t.size = 8.0f;  // typed values pass the drag's bounds; NaN too
            // The same points now lie at another spacing, so the whole terrain is rebuilt. The
            // roughness below only marks the material.
            t.rebuildAll = t.modified = true;
        }
        drawResolution(t);
        if (propertySlider("Rugosité", &t.roughness, 0.05f, 1.0f, "%.2f")) t.materialDirty = true;
        ImGui::EndTable();
    }
    // The formatted string is a temporary that lives until the end of this statement, long enough
    // for the call to read its characters.
    helpText(fmt::format("Une case : {:.2f} m · fichier : {}{}", static_cast<double>(terrainCellSize(t)),
                         t.file.empty() ? "(à l'enregistrement)" : t.file, t.modified ? " · modifié" : "")
                 .c_str());
}

void drawLayers(Engine& engine, TerrainComponent& t) {
    if (!ImGui::TreeNode("Couches (textures)")) return;
    for (int i = 0; i < 4; ++i) {
        TerrainLayer& layer = t.layers[static_cast<size_t>(i)];
        // All layers use the same table name and labels; the index keeps their widgets distinct.
        ImGui::PushID(i);
        ImGui::SeparatorText(kLayerNames[i]);
        if (propertyTable("layer")) {
            // Changes are gathered with |= because its right side always runs. With || the rows
            // after a changed one would not be drawn that frame.
            bool changed = propertyColor("Teinte", &layer.color.x);
            propertyLabel("Texture");
            // Room for both buttons and the spaces before them, so "×" stays inside the column.
            const float button = ImGui::GetFrameHeight() * 2.2f;
            const float gaps = 2.0f * ImGui::GetStyle().ItemSpacing.x;
            // With 200 available, a frame height of 20 and a spacing of 8, each button takes 44
            // and the field 200 - 88 - 16 = 96. The minimum of 1 matters because ImGui reads zero
            // or negative widths as special cases.
            ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 2.0f * button - gaps, 1.0f));
            // Typing reports a change on Enter only, so the material is not marked dirty at each
            // keystroke.
            changed |= stringField("##tex", layer.texture, ImGuiInputTextFlags_EnterReturnsTrue);
            ImGui::SameLine();
            if (ImGui::Button("…", {button, 0})) {
                const std::string root = pathToUtf8(engine.assets->root());
                const std::filesystem::path chosen = openFileDialog(kImageFilter, root.c_str());
                // A cancelled dialog returns an empty path and keeps the current texture. A chosen
                // file is stored relative to the asset root.
                if (!chosen.empty()) {
                    layer.texture = engine.assets->relativePath(chosen);
                    changed = true;
                }
            }
            ImGui::SameLine();
            if (ImGui::Button("×", {button, 0})) {
                layer.texture.clear();
                changed = true;
            }
            ImGui::PopID();
            changed |= propertyDrag("Répétition", &layer.tiling, 0.005f, 0.001f, 10.0f, "%.3f / m");
            if (changed) t.materialDirty = true;
            ImGui::EndTable();
        }
        ImGui::PopID();
    }
    ImGui::TreePop();
}

void drawCollisions(World& world, Entity e) {
    // Any rigid body, whatever its type, hides the warning and the button, so a second one cannot
    // be added from here.
    if (world.has<RigidBodyComponent>(e)) return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4{1.0f, 0.7f, 0.3f, 1.0f});
    wrappedText("Sans corps rigide statique : pas de collisions ni de navmesh.");
    ImGui::PopStyleColor();
    if (ImGui::SmallButton("Ajouter les collisions")) {
        RigidBodyComponent body;
        body.type = 0;  // static
        world.add<RigidBodyComponent>(e, body);
    }
}

}  // namespace

std::vector<float> randomHillHeights(int32_t resolution, float size, uint32_t seed) {
    // At least two points per edge, or the spacing below would divide by zero. A resolution of 0
    // or 1 thus returns 4 heights, not 0 or 1.
    const int32_t n = std::max(resolution, 2);
    // Metres between points: 64 points over 126 m are 2 m apart. Noise is sampled in metres, not
    // indices, so for one seed and size a finer grid shows the same hills in more detail.
    const float d = size / static_cast<float>(n - 1);
    std::vector<float> heights(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
    for (uint32_t k = 0; k < 5; ++k) {
        // Scaling by powers of two: octave k = 3 has an amplitude of 0.75 m at 0.2 cycles per
        // metre.
        const float amplitude = 6.0f * std::ldexp(1.0f, -static_cast<int>(k));
        const float frequency = 0.025f * std::ldexp(1.0f, static_cast<int>(k));
        // Shifts the lattice hash differently for each octave, so they do not all repeat one
        // pattern. The unsigned product may wrap.
        const uint32_t octaveSeed = (seed + k) * 2048144777u;
        for (int32_t i = 0; i < n; ++i) {
            const float z = static_cast<float>(i) * d * frequency;
            float* row = &heights[static_cast<size_t>(i) * static_cast<size_t>(n)];
            for (int32_t j = 0; j < n; ++j) {
                const float x = static_cast<float>(j) * d * frequency;
                // Recentres the noise from [0, 1] to ± amplitude: 0.75 in the first octave adds
                // (0.75 - 0.5) × 2 × 6 = 3 m.
                row[j] += (valueNoise(x, z, octaveSeed) - 0.5f) * 2.0f * amplitude;
            }
        }
    }
    return heights;
}

// Draws the section and carries out the removal itself. Passing *remove as true removes the
// terrain even with the header folded; with a null pointer, the close button has no effect.
void Editor::drawTerrainInspector(Entity e, bool* remove) {
    World& world = m_engine.world;
    TerrainComponent* t = world.tryGet<TerrainComponent>(e);
    if (!t) return;
    bool keep = true;
    if (ImGui::CollapsingHeader("Terrain", &keep, ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::PushID("terrain");
        // Asks the terrain system for the grids before the controls below use them. Without that
        // system they may stay empty, which the grid buttons and the resolution list check for.
        if (!t->hasHeights() && m_engine.terrain) m_engine.terrain->update(world);
        drawBrushButtons(*this);
        drawBrushSettings(*this, m_engine, *t);
        drawGridActions(*this, e, *t);
        drawProperties(*t);
        drawLayers(m_engine, *t);
        drawCollisions(world, e);
        ImGui::PopID();
    }
    if (!keep && remove) *remove = true;
    if (remove && *remove) {
        // The undo step is taken while the component still exists; t is invalid once it is
        // removed.
        pushUndo();
        world.remove<TerrainComponent>(e);
        // Puts the brush down, since the terrain it was chosen for is gone.
        terrainTool = 0;
        *remove = false;
    }
}

SectionResult drawTerrainSection(Editor& editor, Engine&, Entity e) {
    bool remove = false;
    editor.drawTerrainInspector(e, &remove);
    // Always Keep: the removal has already happened in the call above, with its own undo step.
    return SectionResult::Keep;
}

}  // namespace zv
