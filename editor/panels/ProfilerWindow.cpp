// The read-only "Profileur" and "Statistiques" windows: where the last frame's
// time went and what the engine did in it.
#include "editor/panels/ProfilerWindow.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include <fmt/format.h>
#include <imgui.h>

#include "assets/TexturePipeline.h"
#include "audio/AudioSystem.h"
#include "core/Profiler.h"
#include "editor/Editor.h"
#include "editor/panels/WindowLayout.h"
#include "physics/Physics.h"
#include "render/Renderer.h"
#include "rhi/vulkan/Device.h"
#include "runtime/Engine.h"
#include "ui/GuiColor.h"

namespace zv {

// Turns the profiler's samples, the GPU timings and the engine's counters into two windows. Free
// functions work out the frame rate, the bar fill and colour, and the table rows as plain values,
// and the two Editor methods draw the results. Both windows read the GPU through the same pair of
// helpers, so their lists and totals come from one source. A missing device, renderer, physics or
// audio reads as empty, default or zero values, so the windows can be drawn without them.
FrameRate frameRateOf(const std::array<float, 120>& frameTimes) {
    float sum = 0;
    for (const float ms : frameTimes) sum += ms;
    FrameRate r;
    // The sum is divided by all 120 slots, so slots holding 0 pull the mean down: 60 frames of 10
    // ms and 60 zeros give 5 ms.
    r.meanMs = sum / static_cast<float>(frameTimes.size());
    // 20 ms gives 50 images per second; the test keeps an all-zero history from dividing by zero.
    r.perSecond = r.meanMs > 0.0f ? 1000.0f / r.meanMs : 0.0f;
    return r;
}

// The fill is the stage's share of the frame budget: a quarter gives 0.25 and green, three
// quarters 0.75 and red, and twice the budget stops at 1. Exactly half stays green.
StageBar stageBar(const char* name, float smoothedMs) {
    StageBar bar;
    bar.fill = std::clamp(smoothedMs / kFrameBudgetMs, 0.0f, 1.0f);
    // The wait is matched by name and stays grey however long it is, so this text must equal the
    // name the profiler's sample carries. A null name skips the comparison and is coloured by its
    // fill.
    if (name && std::strcmp(name, "Attente GPU") == 0)
        bar.color = {0.40f, 0.40f, 0.45f, 1.0f};
    else if (bar.fill > 0.5f)
        bar.color = {0.90f, 0.35f, 0.20f, 1.0f};
    else
        bar.color = {0.30f, 0.70f, 0.45f, 1.0f};
    return bar;
}

std::vector<std::pair<std::string, std::string>> statisticsRows(const RenderStats& r, const TextureCacheStats& textures,
                                                                uint32_t bodies, uint32_t voices) {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"Appels de dessin", fmt::format("{}", r.drawCalls)},
        {"Instances", fmt::format("{}", r.instances)},
        {"Triangles", fmt::format("{:.2f} M", static_cast<double>(r.triangles) / 1e6)},
        {"Écartés (culling)", fmt::format("{}", r.culled)},
        {"Dessins profondeur", fmt::format("{}", r.depthDraws)},
        {"Lumières visibles", fmt::format("{}", r.visibleLights)},
        {"Lumière × grappe", fmt::format("{}", r.lightClusterEntries)},
        {"Transparents", fmt::format("{}", r.transparents)},
        {"Animés (squelette)", fmt::format("{}", r.skinnedInstances)},
        {"Particules", fmt::format("{}", r.particles)},
        {"Simplifiés (loin)", fmt::format("{}", r.simplifiedInstances)},
    };
    // Table order is push order: the texture rows fall between the drawing counts and the physics
    // and audio counts. Their strings are moved, so the described rows must not be read
    // afterwards.
    for (auto& row : describeTextureCacheStats(textures)) rows.push_back(std::move(row));
    rows.push_back({"Corps physiques", fmt::format("{}", bodies)});
    rows.push_back({"Voix audio", fmt::format("{}", voices)});
    return rows;
}

namespace {

// Callers get a reference, so the case without a device needs a list that outlives the call, hence
// the static empty one.
const std::vector<rhi::GpuTiming>& gpuTimings(const Engine& engine) {
    static const std::vector<rhi::GpuTiming> none;
    return engine.device ? engine.device->gpuTimings() : none;
}

float gpuTotal(const std::vector<rhi::GpuTiming>& timings) {
    float total = 0;
    for (const rhi::GpuTiming& t : timings) total += t.milliseconds;
    return total;
}

}  // namespace

void Editor::drawProfiler() {
    placeToolWindow("Profileur", 460, 420, 10);
    // ImGui wants End after every Begin, even one that returns false for a collapsed window. The
    // tables below differ: EndTable follows only a BeginTable that returned true.
    if (!ImGui::Begin("Profileur", &showProfiler)) {
        ImGui::End();
        return;
    }
    ImGui::Text("Processeur : %.2f ms de travail", static_cast<double>(m_engine.cpuMs));
    ImGui::SameLine();
    ImGui::TextDisabled("(image %.2f ms, attente de la carte graphique comprise)",
                        static_cast<double>(Profiler::frameMs()));
    ImGui::SeparatorText("Processeur, image précédente (moyenne)");
    if (ImGui::BeginTable("cpu", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("Étape", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("ms", ImGuiTableColumnFlags_WidthFixed, 60.0f);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 120.0f);
        ImGui::TableHeadersRow();
        for (const ProfileSample& sample : Profiler::lastFrame()) {
            const char* name = sample.name ? sample.name : "?";
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // Nesting shows as an indent of 12 px per level, so depth 2 starts 24 px in. The
            // cursor is moved after the column is selected, since selecting a column sets the
            // cursor itself.
            if (sample.depth > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + static_cast<float>(sample.depth) * 12.0f);
            ImGui::TextUnformatted(name);
            ImGui::TableSetColumnIndex(1);
            ImGui::Text("%.2f", static_cast<double>(sample.smoothedMs));
            ImGui::TableSetColumnIndex(2);
            const StageBar bar = stageBar(name, sample.smoothedMs);
            ImGui::PushStyleColor(ImGuiCol_PlotHistogram,
                                  guiColor({bar.color[0], bar.color[1], bar.color[2], bar.color[3]}));
            ImGui::ProgressBar(bar.fill, {-FLT_MIN, 0.0f}, "");
            ImGui::PopStyleColor();
        }
        ImGui::EndTable();
    }
    ImGui::SeparatorText("Carte graphique");
    const std::vector<rhi::GpuTiming>& timings = gpuTimings(m_engine);
    for (const rhi::GpuTiming& t : timings)
        ImGui::Text("%-14s %.3f ms", t.name.c_str(), static_cast<double>(t.milliseconds));
    ImGui::Text("Total %.2f ms", static_cast<double>(gpuTotal(timings)));
    ImGui::End();
}

void Editor::drawStatistics() {
    placeDefaultWindow("Statistiques", DefaultWindow::Statistics);
    if (!ImGui::Begin("Statistiques", &showStatistics)) {
        ImGui::End();
        return;
    }
    const FrameRate rate = frameRateOf(frameTimes);
    ImGui::Text("%.0f i/s", static_cast<double>(rate.perSecond));
    ImGui::SameLine();
    ImGui::TextDisabled("%.2f ms  ·  CPU %.2f ms", static_cast<double>(rate.meanMs), static_cast<double>(m_engine.cpuMs));
    // The index is the plot's offset: with 5 it draws slots 5 to 119, then 0 to 4. The fixed scale
    // of 0 to 33.3 ms keeps a given time at the same height from frame to frame.
    ImGui::PlotLines("##ft", frameTimes.data(), static_cast<int>(frameTimes.size()), static_cast<int>(frameTimeIndex),
                     nullptr, 0.0f, 33.3f, {-FLT_MIN, 42.0f});
    if (m_engine.device)
        ImGui::TextDisabled("%s  ·  %ux%u", m_engine.device->gpuName(), m_engine.device->width(),
                            m_engine.device->height());
    static const RenderStats noStats;
    const RenderStats& render = m_engine.renderer ? m_engine.renderer->stats : noStats;
    const uint32_t bodies = m_engine.physics ? m_engine.physics->bodyCount() : 0;
    const uint32_t voices = m_engine.audio ? m_engine.audio->activeVoiceCount() : 0;
    if (ImGui::BeginTable("st", 2, ImGuiTableFlags_RowBg)) {
        for (const auto& [label, value] : statisticsRows(render, textureCacheStats(), bodies, voices)) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(label.c_str());
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(value.c_str());
        }
        ImGui::EndTable();
    }
    ImGui::SeparatorText("GPU (ms)");
    const std::vector<rhi::GpuTiming>& timings = gpuTimings(m_engine);
    if (ImGui::BeginTable("gpu", 2, ImGuiTableFlags_RowBg)) {
        for (const rhi::GpuTiming& t : timings) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            ImGui::TextUnformatted(t.name.c_str());
            ImGui::TableSetColumnIndex(1);
            // Three decimals, since a short pass of 0.004 ms would read 0.00 with two.
            ImGui::Text("%.3f", static_cast<double>(t.milliseconds));
        }
        ImGui::EndTable();
    }
    ImGui::TextDisabled("Total GPU : %.2f ms", static_cast<double>(gpuTotal(timings)));
    ImGui::End();
}

}  // namespace zv
