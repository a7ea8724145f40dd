// One editor frame of the gizmo during a drag: laying out its handles,
// hit-testing and dragging under the moving mouse, and drawing the shapes
// into the GUI's background list (emptied each time, as a new frame does).
#include <benchmark/benchmark.h>

#include <cmath>

#include <imgui.h>

#include "editor/tools/GizmoCore.h"
#include "editor/tools/GizmoDraw.h"
#include "support/HeadlessGui.h"

namespace {

using namespace zv;

void BM_GizmoDragFrame(benchmark::State& state) {
    test::HeadlessGui gui(1600, 900);
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    gizmo::Camera camera;
    camera.view = lookAt({3, 2.5f, 6}, {0, 0, 0}, {0, 1, 0});
    camera.projection = gizmo::projection(radians(60), 1600.0f / 900.0f, 0.05f);
    camera.width = 1600;
    camera.height = 900;
    gizmo::Options options;
    options.mode = int32_t(state.range(0));
    options.local = true;
    Mat4 world = Mat4::fromTrs({0.2f, 0, 0}, quatFromAxisAngle({0, 1, 0}, 0.4f), {1, 2, 1});
    gizmo::Drag drag;
    drag.handle = gizmo::kAxisX;
    drag.entity = Entity{1};
    drag.start = world;
    drag.startMouse = {900, 470};
    gizmo::Layout layout;
    float t = 0;
    for (auto _ : state) {
        list._ResetForNewFrame();
        t += 0.01f;
        const gizmo::Mouse mouse{{900 + 60 * std::sin(t), 470 + 30 * std::cos(t)}, true, false};
        const gizmo::Frame f = gizmo::update(drag, camera, world, Entity{1}, options, mouse, true, layout);
        if (f.changed) world = f.world;
        drawGizmoLayout(list, layout, f.highlighted);
        benchmark::DoNotOptimize(world);
    }
    state.counters["formes"] = double(layout.shapes.size());
}
BENCHMARK(BM_GizmoDragFrame)->ArgName("mode")->DenseRange(0, 2);

}  // namespace
