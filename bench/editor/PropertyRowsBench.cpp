// An inspector-sized property table and an open texture picker, one GUI
// frame at a time, as the editor draws them every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <imgui.h>
#include <unistd.h>

#include "assets/AssetManager.h"
#include "assets/ModelResources.h"
#include "editor/inspector/PropertyRows.h"

namespace {

using namespace zv;

// Textures are counted, never decoded.
class CountingResources final : public ModelResources {
public:
    MeshHandle createMesh(const MeshData&, const std::string&, const std::string&) override { return {}; }
    MeshHandle findMesh(const std::string&) override { return {}; }
    bool hasMesh(MeshHandle) const override { return false; }
    MaterialHandle createMaterial(const Material&) override { return {}; }
    // The counter rises before it is used, so the first handle is {1, 1} and each later texture
    // gets a different one.
    rhi::TextureHandle createTexture(const TextureSource&) override { return {++m_made, 1}; }

private:
    uint32_t m_made = 0;
};

// Owns the current GUI context from construction to destruction. There is no platform or renderer
// backend, so the constructor sets by hand what NewFrame needs.
struct Gui {
    explicit Gui(float height) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        // The file is checked first because ImGui asserts on a font it can't open. With the
        // built-in fallback, text and row sizes differ, so timings from machines with and without
        // this font don't compare.
        if (!std::filesystem::is_regular_file(font) || !io.Fonts->AddFontFromFileTTF(font, 18.0f)) io.Fonts->AddFontDefault();
        io.Fonts->Build();
        io.DisplaySize = {1920, height};
        io.IniFilename = nullptr;
        // A fixed step makes GUI time advance by frames drawn, not by how long they took.
        io.DeltaTime = 1.0f / 60;
    }
    ~Gui() { ImGui::DestroyContext(); }
    template <typename Rows>
    void frame(Rows&& rows) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Inspecteur", nullptr, ImGuiWindowFlags_NoDecoration);
        // EndTable may only follow a table that was really begun, whereas End must follow Begin
        // whatever it returned.
        if (propertyTable("propriétés")) {
            rows();
            ImGui::EndTable();
        }
        ImGui::End();
        // Ends the frame and builds the draw data, so that cost is measured too, though nothing is
        // sent to a screen.
        ImGui::Render();
    }
};

// A temporary asset folder and the manager reading it. The path depends only on the process id, so
// two of these must not be alive at once: the second would empty the folder of the first.
struct AssetFolder {
    explicit AssetFolder(int files)
        : root(std::filesystem::temp_directory_path() / ("zv_rows_bench_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root);
        static const char* kExt[] = {".png", ".jpg", ".wav", ".zvscene", ".PNG", ".lua", ".tga", ".json"};
        for (int i = 0; i < files; ++i) {
            // A hundred files to a folder: 5000 files fill dossier0 to dossier49. The extension
            // follows i % 8, so file 8 is a .png again.
            const std::filesystem::path dir = root / ("dossier" + std::to_string(i / 100));
            std::filesystem::create_directories(dir);
            std::ofstream(dir / ("fichier_" + std::to_string(i) + kExt[i % 8])) << 'x';
        }
        assets = std::make_unique<AssetManager>(std::make_unique<CountingResources>(), root);
    }
    ~AssetFolder() {
        // The error code overload keeps a failed removal from throwing out of the destructor,
        // which would end the program.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
    std::unique_ptr<AssetManager> assets;
};

// One row of every kind, in turn; labels are unique within the table.
struct AllRows {
    AllRows(int rows, AssetManager& manager) : count(rows), assets(manager), labels(size_t(rows)) {
        // Built once, so that formatting the names stays out of the measured frames.
        for (int i = 0; i < count; ++i) labels[size_t(i)] = "Propriété " + std::to_string(i);
        texture = assets.getTexture("dossier0/fichier_0.png", true);
    }
    void operator()() {
        static const char* const kItems[] = {"Aucune", "Boîte", "Sphère", "Capsule"};
        for (int i = 0; i < count; ++i) {
            const char* label = labels[size_t(i)].c_str();
            // 1000 rows make 100 of each kind. Rows of one kind edit the same member, so they all
            // show the same value.
            switch (i % 10) {
                case 0:
                    propertyLabel(label);
                    ImGui::SetNextItemWidth(-1);
                    ImGui::DragInt("##v", &integer);
                    // Balances the ID that propertyLabel leaves pushed, which also keeps the
                    // repeated "##v" distinct from row to row.
                    ImGui::PopID();
                    break;
                case 1: propertyCheckbox(label, &flag); break;
                case 2: propertyDrag(label, &value, 0.01f, 0, 100, "%.2f"); break;
                case 3: propertySlider(label, &value, 0, 100, "%.1f"); break;
                case 4: propertyAngle(label, &angle, -180, 180); break;
                case 5: propertyVec3(label, vec); break;
                case 6: propertyColor(label, colour); break;
                case 7: propertyCombo(label, &choice, kItems, 4); break;
                case 8: propertyText(label, text); break;
                default: propertyTexture(assets, label, &texture, true); break;
            }
        }
    }
    int count;
    AssetManager& assets;
    std::vector<std::string> labels;
    int integer = 3, choice = 1;
    bool flag = true;
    float value = 12.5f, angle = 0.7f, vec[3] = {1, 2, 3}, colour[3] = {0.8f, 0.4f, 0.2f};
    std::string text = "Caisse en bois — entrepôt";
    rhi::TextureHandle texture;
};

// 1 000 rows in a screen-high inspector (most rows scrolled out of view),
// then in a window tall enough to draw them all.
void BM_PropertyTableFrame(benchmark::State& state) {
    AssetFolder folder(20);
    Gui gui(static_cast<float>(state.range(0)));
    AllRows rows(1000, *folder.assets);
    // Untimed frames let the window and table settle their sizes before measuring.
    for (int i = 0; i < 3; ++i) gui.frame(rows);
    for (auto _ : state) gui.frame(rows);
    // Counts all the rows submitted, in view or not, so the rates of the two heights compare
    // directly.
    state.SetItemsProcessed(state.iterations() * 1000);
}
// A height of 40000 leaves 40 pixels for each of the 1000 rows.
BENCHMARK(BM_PropertyTableFrame)->Arg(1080)->Arg(40000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The picker held open over an asset folder of that many files.
void BM_TexturePickerOpen(benchmark::State& state) {
    AssetFolder folder(static_cast<int>(state.range(0)));
    Gui gui(1080);
    rhi::TextureHandle texture = folder.assets->getTexture("dossier7/fichier_700.png", false);
    ImVec2 combo;
    const auto rows = [&] {
        propertyTexture(*folder.assets, "Texture", &texture, false);
        // Reads the corner of the last item submitted, so it must come straight after the row. It
        // is refreshed each frame and tells the click below where to land.
        combo = ImGui::GetItemRectMin();
    };
    for (int i = 0; i < 3; ++i) gui.frame(rows);
    ImGuiIO& io = ImGui::GetIO();
    // Queued events are taken in by the next NewFrame. Move, press and release each get their own
    // frame, so the combo is hovered before the button goes down and sees a complete click.
    io.AddMousePosEvent(combo.x + 10, combo.y + 5);
    gui.frame(rows);
    io.AddMouseButtonEvent(0, true);
    gui.frame(rows);
    io.AddMouseButtonEvent(0, false);
    gui.frame(rows);
    // Moves the pointer to the far corner, still inside the 1920 x 1080 display, so the timed
    // frames don't have it resting on the combo.
    io.AddMousePosEvent(1900, 1000);
    gui.frame(rows);
    // With this flag the name is ignored and any open popup counts, so the test works here,
    // outside any window. Without it, a missed click would time a closed picker.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) state.SkipWithError("la liste ne s'est pas ouverte");
    for (auto _ : state) gui.frame(rows);
}
BENCHMARK(BM_TexturePickerOpen)->Arg(5000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// What the picker would pay every frame without keeping its listing.
void BM_ListImageFiles(benchmark::State& state) {
    // The files are created before the loop, so only the listing is timed.
    AssetFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(listImageFiles(*folder.assets));
}
BENCHMARK(BM_ListImageFiles)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Of which the walk of the folder alone.
void BM_ListFiles(benchmark::State& state) {
    AssetFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(folder.assets->listFiles());
}
// Same file count as BM_ListImageFiles, so the difference between the two is what picking out the
// images adds to the walk.
BENCHMARK(BM_ListFiles)->Arg(5000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
