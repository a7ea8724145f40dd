// The rendering sections, the effect settings and the statistics of a
// headless editor, driven through the window's input state and read back
// from the texts each frame drew.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "assets/TexturePipeline.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/RenderingSections.h"
#include "editor/panels/ProfilerWindow.h"
#include "game/DrawnTexts.h"
#include "platform/Window.h"
#include "render/Particles.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "EditorWindowsDriver.h"

namespace zv {
namespace {

// Multiplying by this turns degrees into the radians the light components store.
constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// One editor for the process; each frame draws one test window at the
// display's corner holding what the test shows.
class RenderingSections : public test::EditorWindowsDriver {
protected:
    static void SetUpTestSuite() { startEditor("zv_rendering_", "", 1000, 960); }
    // The editor is shared by the suite, so what an earlier test could leave behind is reset here:
    // entities, undo history, held buttons, drawn contents and open headers.
    void SetUp() override {
        ASSERT_TRUE(editor().hasGui());
        world().clear();
        editor().undoStack.clear();
        editor().redoStack.clear();
        input() = InputState{};
        contents = {};
        // A resting place for the mouse, right of the 600-pixel-wide window, where it hovers none
        // of the rows.
        away = {990, 950};
        // The lambda holds this fixture's pointer, and each test has a new fixture object, so it
        // must be registered again every time.
        drawEachFrame([this] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 940});
            ImGui::Begin("Essai", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (contents) contents();
            ImGui::End();
            // Called after the widgets have run, so it sees the edits made in this same frame.
            editor().trackUndo();
        });
        // The window has to exist before it can be found by name. Its storage holds which headers
        // are open, and that would otherwise last from test to test.
        frame();
        if (ImGuiWindow* w = ImGui::FindWindowByName("Essai")) w->StateStorage.Clear();  // headers start closed
    }

    static World& world() { return engine().world; }
    static Renderer& renderer() { return *engine().renderer; }

    // Shows one entity's section for a few frames (tables lay out their columns).
    void show(SectionResult (*section)(Editor&, Engine&, Entity), Entity e) {
        // Both captures are copies, so the lambda stays valid after show returns and later frames
        // keep drawing the same section.
        contents = [section, e] { section(editor(), engine(), e); };
        frames(3);
    }
    // A point in a row's value column, past the label column (7.5 font sizes
    // in the sections' tables, 8.5 in the feature tables).
    ImVec2 value(const std::string& label, float labelColumn, float into) const {
        const ImVec2 p = on(label);
        return {p.x - 4 + labelColumn * ImGui::GetFontSize() + 2 * ImGui::GetStyle().CellPadding.x + into, p.y};
    }
    // The path is split into four moves with the button held, so the value changes over several
    // frames as in a real drag. Moving away afterwards keeps the row from staying hovered.
    void drag(ImVec2 from, float dx) {
        moveTo(from);
        button(true);
        for (int step = 1; step <= 4; ++step) moveTo({from.x + dx * step / 4, from.y});
        button(false);
        moveTo(away);
    }
    Entity meshEntity(const char* name, MaterialHandle material) {
        const Entity e = world().create(name);
        MeshRendererComponent& mr = world().add<MeshRendererComponent>(e);
        mr.mesh = engine().primitiveMeshes[0];
        mr.material = material;
        return e;
    }

    // Set by a case's setUp so that its expect can find the same entity.
    Entity subject = Entity::kNone;
    std::function<void()> contents;
};

// A material is shared by handle: an edit changes the record that both entities point to. Taking a
// copy makes a new record and repoints one entity only, which the second drag then proves from
// both sides.
TEST_F(RenderingSections, SharedMaterialEditsEveryUserUntilThisEntityTakesACopy) {
    Material wood;
    wood.name = "Bois";
    // Starts low, so that the 200-pixel drag to the right has room to raise it past 0.3.
    wood.metallic = 0.1f;
    const MaterialHandle shared = renderer().createMaterial(wood);
    const Entity cube = meshEntity("Cube", shared);
    const Entity crate = meshEntity("Caisse", shared);
    show(drawMeshRendererSection, cube);
    ASSERT_TRUE(drew("Bois")) << "the separator carries the material's name";

    drag(value("Métal", 7.5f, 20), 200);
    // Kept as the reference value: the copy must start from it, and the shared material must still
    // have it at the end.
    const float dragged = renderer().getMaterial(shared)->metallic;
    EXPECT_GT(dragged, 0.3f);
    EXPECT_EQ(world().get<MeshRendererComponent>(crate).material, shared) << "the other user sees the same record";
    // The value changed over several frames, yet the history must join them into a single entry.
    EXPECT_EQ(editor().undoStack.size(), 1u) << "one drag, one step";

    // Nothing about the shared record changes here; only the cube's handle is replaced.
    click(on("Matériau unique (copie)"));
    const MaterialHandle own = world().get<MeshRendererComponent>(cube).material;
    ASSERT_NE(own, shared);
    ASSERT_NE(renderer().getMaterial(own), nullptr);
    EXPECT_EQ(renderer().getMaterial(own)->name, "Bois (copie)");
    EXPECT_EQ(renderer().getMaterial(own)->metallic, dragged) << "the whole record is copied";
    EXPECT_EQ(world().get<MeshRendererComponent>(crate).material, shared);
    EXPECT_EQ(editor().undoStack.size(), 2u) << "the copy is one step";

    // Draws the section with its new handle before the row is looked up and dragged again.
    frames(2);
    drag(value("Métal", 7.5f, 20), 100);
    EXPECT_NE(renderer().getMaterial(own)->metallic, dragged);
    EXPECT_EQ(renderer().getMaterial(shared)->metallic, dragged) << "the first material stays";
    EXPECT_EQ(editor().undoStack.size(), 3u);
}

// Drawing a section must be free of side effects: a handle that no longer resolves is shown as a
// dash, and is not replaced by a default or cleared.
TEST_F(RenderingSections, StaleHandlesShowADashAndStayUntilAnotherIsChosen) {
    struct Case {
        const char* name;
        bool staleMesh, staleMaterial;
        // Whether the material's rows appear. They depend on the material alone, so a stale mesh
        // leaves them in place.
        bool materialPart;
    };
    const Case cases[] = {
        {"stale mesh", true, false, true},
        {"stale material", false, true, false},
    };
    Material live;
    live.name = "Pierre";
    const MaterialHandle stone = renderer().createMaterial(live);
    Material gone;
    const MaterialHandle goneMaterial = renderer().createMaterial(gone);
    // Destroyed straight after creation, which leaves a handle whose record is gone.
    renderer().destroyMaterial(goneMaterial);
    // It names the live cube's slot with a generation 100 higher, so only comparing generations
    // can tell that it is stale.
    const MeshHandle goneMesh{engine().primitiveMeshes[0].index, engine().primitiveMeshes[0].generation + 100};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Entity e = meshEntity("Objet", c.staleMaterial ? goneMaterial : stone);
        MeshRendererComponent& mr = world().get<MeshRendererComponent>(e);
        if (c.staleMesh) mr.mesh = goneMesh;
        // A copy, not a reference, because the component itself may be what the section changes.
        const MeshRendererComponent before = mr;
        show(drawMeshRendererSection, e);
        EXPECT_TRUE(drew("—"));
        EXPECT_EQ(drew("Métal"), c.materialPart);
        EXPECT_EQ(drew("Matériau unique (copie)"), c.materialPart);
        EXPECT_EQ(world().get<MeshRendererComponent>(e).mesh, before.mesh);
        EXPECT_EQ(world().get<MeshRendererComponent>(e).material, before.material);
        // The entity goes away only at the flush, so each case starts without the previous one.
        world().destroy(e);
        world().flushDestroyed();
    }
}

// Each case is checked after one frame and again after two more, so a correction must happen at
// once and then hold.
TEST_F(RenderingSections, RowsFollowTheStateTheyDependOn) {
    struct Case {
        const char* name;
        // Runs once to build the scene and returns the function that is then called every frame.
        std::function<std::function<void()>()> setUp;  // what to draw
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"spot on with outer 10° and inner 30°: inner pulled down that frame",
         [&] {
             const Entity e = subject = world().create("Lampe");
             PointLightComponent& l = world().add<PointLightComponent>(e);
             l.spot = true;
             // The angles contradict each other, as the inner cone is wider than the outer. The
             // section lowers the inner from 30° to 10° and leaves the outer alone; equal angles
             // then give the sharp-cone text.
             l.spotOuter = 10 * kDegree;
             l.spotInner = 30 * kDegree;
             return std::function<void()>([e] { drawPointLightSection(editor(), engine(), e); });
         },
         [&] {
             const PointLightComponent& l = world().get<PointLightComponent>(subject);
             EXPECT_FLOAT_EQ(l.spotInner, 10 * kDegree);
             EXPECT_FLOAT_EQ(l.spotOuter, 10 * kDegree);
             EXPECT_TRUE(drew("Cône net"));
         }},
        {"spot off: no cone rows, the angles as they are",
         [&] {
             const Entity e = subject = world().create("Lampe");
             PointLightComponent& l = world().add<PointLightComponent>(e);
             // The same contradiction with the spot switched off: no correction is due, so the 30°
             // must survive for when it is switched on again.
             l.spotOuter = 10 * kDegree;
             l.spotInner = 30 * kDegree;
             return std::function<void()>([e] { drawPointLightSection(editor(), engine(), e); });
         },
         [&] {
             EXPECT_FLOAT_EQ(world().get<PointLightComponent>(subject).spotInner, 30 * kDegree);
             EXPECT_FALSE(drew("Cône net"));
             EXPECT_FALSE(drew("Cône doux"));
         }},
        {"orthographic: height and far rows, the field of view kept",
         [&] {
             const Entity e = subject = world().create("Vue");
             CameraComponent& c = world().add<CameraComponent>(e);
             c.orthographic = true;
             // A value other than the default, so a reset by the hidden row would show.
             c.fov = 0.9f;
             return std::function<void()>([e] { drawCameraSection(editor(), engine(), e); });
         },
         [&] {
             EXPECT_FALSE(drew("Champ"));
             EXPECT_TRUE(drew("Hauteur visible"));
             EXPECT_TRUE(drew("Plan lointain"));
             EXPECT_EQ(world().get<CameraComponent>(subject).fov, 0.9f);
         }},
        {"perspective: the field of view row only",
         [&] {
             const Entity e = subject = world().create("Vue");
             world().add<CameraComponent>(e);
             return std::function<void()>([e] { drawCameraSection(editor(), engine(), e); });
         },
         [&] {
             EXPECT_TRUE(drew("Champ"));
             // The default field of view, drawn in degrees.
             EXPECT_TRUE(drew("70.0°"));
             EXPECT_FALSE(drew("Hauteur visible"));
         }},
        {"a terrain's own material: no water tree",
         [&] {
             return std::function<void()>([] {
                 // Static because the lambda runs once a frame and the material has to last
                 // between frames.
                 static Material m;
                 m.terrain = true;
                 editor().drawWaterSection(m);
             });
         },
         [&] { EXPECT_FALSE(drew("Eau et végétation")); }},
        {"any other material: the tree",
         [&] {
             return std::function<void()>([] {
                 static Material m;
                 editor().drawWaterSection(m);
             });
         },
         [&] { EXPECT_TRUE(drew("Eau et végétation")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases reuse names such as "Lampe", so each begins with an empty world.
        world().clear();
        contents = c.setUp();
        frame();
        c.expect();
        frames(2);
        c.expect();
    }
}

TEST_F(RenderingSections, ABurstOnAStoppedEmitterEmitsUpToItsMaximumAndIsNoUndoStep) {
    const Entity e = world().create("Feu");
    ParticleEmitterComponent& p = world().add<ParticleEmitterComponent>(e);
    // Regular emission is off, so every particle counted below comes from the burst.
    p.emitting = false;
    // Below the 50 requested, so the cap decides the result.
    p.maxParticles = 30;
    show(drawParticleEmitterSection, e);
    EXPECT_TRUE(drew("0 particules vivantes"));
    click(on("Rafale de 50"));
    // The click only records the request. The particles are made by updateParticles, which turns
    // the 50 into 30.
    EXPECT_EQ(world().get<ParticleEmitterComponent>(e).pendingBurst, 50u);
    EXPECT_TRUE(editor().undoStack.empty());
    updateParticles(world(), 1.0f / 60);
    EXPECT_EQ(world().get<ParticleEmitterComponent>(e).particles.size(), 30u);
    frames(2);
    EXPECT_TRUE(drew("30 particules vivantes"));
    // Checked again after the burst has been carried out and drawn, since a later frame could also
    // have recorded a step.
    EXPECT_TRUE(editor().undoStack.empty());
}

TEST_F(RenderingSections, WaterAndTimeOfDaySwitchesKeepOrSetWhatTheyTouch) {
    // Static, so that the lambda can use them without captures. Every field the test relies on is
    // assigned first, as static values would outlast one run.
    static Material water;
    water.water = true;
    water.transparent = true;
    static RenderSettings settings;
    // Any hour counts as switched on; -1 is the value for off.
    settings.timeOfDay = 10.0f;
    settings.sunShafts = 0.0f;
    contents = [] {
        editor().drawWaterSection(water);
        editor().drawSsrSettings(settings);
    };
    frames(3);
    // Headers start closed, and their rows aren't drawn until they are opened, so all three are
    // clicked before any row is looked for.
    click(on("Eau et végétation"));
    click(on("Jour et nuit"));
    click(on("Effets de caméra"));
    ASSERT_TRUE(drew("Hauteur des vagues"));
    ASSERT_TRUE(drew("Heure"));
    EXPECT_FALSE(drew("Longueur")) << "no sun shafts";

    // This table's label column is 8.5 font sizes wide, and 8 pixels further in lies the checkbox.
    click(value("Eau", 8.5f, 8));
    EXPECT_FALSE(water.water);
    EXPECT_TRUE(water.transparent) << "turning water off keeps transparent";
    EXPECT_FALSE(drew("Hauteur des vagues"));
    // Cleared by hand, because the first click left it on and the next could not show that turning
    // water on sets it.
    water.transparent = false;
    click(value("Eau", 8.5f, 8));
    EXPECT_TRUE(water.water);
    EXPECT_TRUE(water.transparent) << "turning water on sets it";

    click(value("Heure du jour", 8.5f, 8));
    EXPECT_EQ(settings.timeOfDay, -1.0f);
    EXPECT_FALSE(drew("Heure"));
    click(value("Heure du jour", 8.5f, 8));
    // Switching back on starts from 14 h and does not bring back the earlier 10 h.
    EXPECT_EQ(settings.timeOfDay, 14.0f);
    EXPECT_TRUE(drew("14.00 h"));

    // The length row depends on the strength being above zero, so it appears in the next frame.
    settings.sunShafts = 0.5f;
    frame();
    EXPECT_TRUE(drew("Longueur"));
}

// Each preset is applied to the same unusual starting settings. The expected result is a copy of
// them with only the preset's own fields changed, so an extra field written by the button shows up
// as a difference.
TEST_F(RenderingSections, GradingPresetsSetOnlyTheirFields) {
    static RenderSettings settings;
    contents = [] { editor().drawSsrSettings(settings); };
    frames(2);
    click(on("Couleurs (étalonnage)"));
    struct Case {
        const char* button;
        RenderSettings expected;
    };
    RenderSettings start;
    // Values away from neutral, so that a field wrongly reset can be seen: "Froid" must keep this
    // 0.3, while "Neutre" must bring it to 0.
    start.tint = 0.3f;
    start.brightness = 1.4f;
    start.shadowsLift = 0.2f;
    start.highlights = 0.8f;
    start.vignette = 0.7f;
    start.grain = 0.4f;
    start.contrast = 0.6f;
    Case cinema{"Cinéma", start};
    cinema.expected.contrast = 1.15f;
    cinema.expected.saturation = 0.9f;
    cinema.expected.temperature = 0.15f;
    cinema.expected.vignette = 0.5f;
    cinema.expected.grain = 0.15f;
    Case neutral{"Neutre", start};
    // Neutral resets the colour fields but not vignette and grain, which keep 0.7 and 0.4 from the
    // start.
    neutral.expected.contrast = neutral.expected.saturation = neutral.expected.highlights = 1.0f;
    neutral.expected.brightness = 1.0f;
    neutral.expected.temperature = neutral.expected.tint = neutral.expected.shadowsLift = 0.0f;
    Case cold{"Froid", start};
    cold.expected.temperature = -0.4f;
    cold.expected.saturation = 0.85f;
    cold.expected.contrast = 1.05f;
    Case vivid{"Vif", start};
    vivid.expected.saturation = 1.3f;
    vivid.expected.contrast = 1.1f;
    for (const Case& c : {cinema, neutral, cold, vivid}) {
        SCOPED_TRACE(c.button);
        // Restarting from the same values keeps one preset's fields from carrying over into the
        // next.
        settings = start;
        click(on(c.button));
        const RenderSettings& e = c.expected;
        // Going through member pointers gives each field its own check, with its name in the
        // failure text.
        for (const auto& [field, name] : std::initializer_list<std::pair<float RenderSettings::*, const char*>>{
                 {&RenderSettings::contrast, "contrast"},       {&RenderSettings::saturation, "saturation"},
                 {&RenderSettings::temperature, "temperature"}, {&RenderSettings::tint, "tint"},
                 {&RenderSettings::shadowsLift, "shadowsLift"}, {&RenderSettings::highlights, "highlights"},
                 {&RenderSettings::brightness, "brightness"},   {&RenderSettings::vignette, "vignette"},
                 {&RenderSettings::grain, "grain"}})
            EXPECT_EQ(settings.*field, e.*field) << name;
    }
}

// The mean divides by all 120 entries, however many are filled. One frame of 16 ms gives 16 / 120
// = 0.133 ms and 1000 / 0.133 = 7500 per second; sixty give 8 ms and 125. An empty ring gives a
// rate of 0 and not a division by zero.
TEST(Statistics, TheFrameRateComesFromTheWholeRing) {
    struct Case {
        const char* name;
        int filled;  // entries written, the rest still 0
        float ms;
        float meanMs, perSecond;
    };
    // Unwritten entries count as 0 ms: the mean starts low, so the rate reads high and settles.
    const Case cases[] = {
        {"nothing yet", 0, 16.0f, 0.0f, 0.0f},
        {"one frame", 1, 16.0f, 16.0f / 120, 7500.0f},
        {"half the ring", 60, 16.0f, 8.0f, 125.0f},
        {"full ring", 120, 16.0f, 16.0f, 62.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<float, 120> ring{};
        for (int i = 0; i < c.filled; ++i) ring[static_cast<size_t>(i)] = c.ms;
        const FrameRate r = frameRateOf(ring);
        EXPECT_NEAR(r.meanMs, c.meanMs, 1e-4f);
        EXPECT_NEAR(r.perSecond, c.perSecond, 0.05f);
    }
}

// The fill is the stage's time over 16.6 ms, capped at 1, so 40 ms gives 1 and not 2.41. The
// colour turns warm past half the budget: 8.2 ms is 0.494 and cool, 8.4 ms is 0.506 and warm. The
// GPU wait stays grey at either length.
TEST(Statistics, StageBarsFillAgainstTheFrameBudget) {
    constexpr std::array<float, 4> cool{0.30f, 0.70f, 0.45f, 1.0f}, warm{0.90f, 0.35f, 0.20f, 1.0f},
        grey{0.40f, 0.40f, 0.45f, 1.0f};
    struct Case {
        const char* name;
        float ms;
        float fill;
        std::array<float, 4> color;
    };
    const Case cases[] = {
        {"Physique", 8.2f, 8.2f / 16.6f, cool},
        {"Physique", 8.4f, 8.4f / 16.6f, warm},
        {"Rendu", 16.6f, 1.0f, warm},
        {"Rendu", 40.0f, 1.0f, warm},
        {"Attente GPU", 40.0f, 1.0f, grey},
        {"Attente GPU", 1.0f, 1.0f / 16.6f, grey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.ms));
        const StageBar bar = stageBar(c.name, c.ms);
        EXPECT_NEAR(bar.fill, c.fill, 1e-5f);
        EXPECT_EQ(bar.color, c.color);
    }
}

// Positions matter as well as texts, so rows are read by index and a new row in the middle would
// move those after it.
TEST(Statistics, TheTableHasItsSixteenRowsInOrder) {
    RenderStats render;
    render.drawCalls = 12;
    // Millions are shortened to two decimals and an M, hence "2.50 M".
    render.triangles = 2'500'000;
    TextureCacheStats textures;
    // The two kinds of hit are added in one row, 2 + 3 = 5.
    textures.diskHits = 2;
    textures.memoryHits = 3;
    // 3 shifted left by 20 is 3 * 1048576 bytes, shown as "3 Mo".
    textures.bytesSaved = 3u << 20;
    // The last two arguments are the counts of physics bodies and audio voices, which end the
    // table.
    const auto rows = statisticsRows(render, textures, 3, 1);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Appels de dessin", "12"}));
    EXPECT_EQ(rows[2].second, "2.50 M");
    EXPECT_EQ(rows[12], (std::pair<std::string, std::string>{"Relues du cache", "5"}));
    EXPECT_EQ(rows[13].second, "3 Mo");
    EXPECT_EQ(rows[14], (std::pair<std::string, std::string>{"Corps physiques", "3"}));
    EXPECT_EQ(rows[15], (std::pair<std::string, std::string>{"Voix audio", "1"}));
}

TEST_F(RenderingSections, WithoutGpuTimingsBothTotalsReadZero) {
    // The premise of the test: with no timings to add up, both windows must still print a total.
    ASSERT_TRUE(engine().device->gpuTimings().empty()) << "no frame was rendered";
    editor().showProfiler = editor().showStatistics = true;
    contents = [] {
        editor().drawProfiler();
        editor().drawStatistics();
    };
    // ImGui can resize a window by name only once it exists, so both are drawn one time first.
    frame();
    // Both first-use sizes are short of the last line on this display.
    ImGui::SetWindowSize("Statistiques", {320, 900});
    // At x 670 and 320 wide it ends at 990, inside the 1000-pixel display, so its last line isn't
    // clipped.
    ImGui::SetWindowPos("Statistiques", {670, 10});
    ImGui::SetWindowSize("Profileur", {460, 900});
    frames(2);
    EXPECT_TRUE(drew("Total 0.00 ms"));
    EXPECT_TRUE(drew("Total GPU : 0.00 ms"));
}

}  // namespace
}  // namespace zv
