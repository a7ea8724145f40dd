// "États d'animation": the animator's state machine as a small graph, its
// parameters, the selected state with its blend points and the transitions.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "animation/Animator.h"
#include "animation/StateMachine.h"
#include "assets/Model.h"
#include "ecs/Components.h"
#include "editor/Editor.h"
#include "editor/inspector/InspectorSections.h"
#include "editor/inspector/PropertyRows.h"
#include "runtime/Engine.h"

namespace zv {
namespace {

// Draws and edits an animator's state machine: a canvas of draggable boxes and arrows, then the
// parameters, the selected state and the transitions, with widgets that write straight into the
// component. drawAnimStateMachineSection finds the component, collects the model's clip names and
// calls the four drawing functions in that order each time it runs. They share
// editor.selectedGraphState: the canvas sets it, drawStates clamps it before indexing, and
// drawTransitions starts a new transition from it. Transitions, entry and current state hold state
// indices, so a state is removed through removeGraphState, which renumbers them; clips and
// parameters are referred to by name.
constexpr ImVec2 kNode{110, 30};
constexpr float kGraphHeight = 170;
// The position in the list is the number cast to and from AnimConditionOp, so the order has to
// follow that enum. The first four compare with a value, the last two do not: drawTransitions
// relies on that split at index 3.
constexpr const char* kOperators[] = {">", "<", "=", "≠", "vrai", "faux"};
// Cast by position to AnimParamType in the same way; a new type also needs the clamp and the count
// in drawParameters raised.
constexpr const char* kParamTypes[] = {"Nombre", "Booléen", "Déclencheur"};

// False for -1, which a transition uses for "any state", and for an index past the end; callers
// may index states once it has said yes.
bool validState(const AnimStateMachine& m, int32_t i) { return i >= 0 && static_cast<size_t>(i) < m.states.size(); }

// A state's pos is the top left corner of its box relative to the canvas. With origin (100, 200)
// and pos (20, 20) the centre is (100 + 20 + 55, 200 + 20 + 15) = (175, 235).
ImVec2 graphNodeCentre(ImVec2 origin, const AnimState& s) {
    return {origin.x + s.pos[0] + kNode.x / 2, origin.y + s.pos[1] + kNode.y / 2};
}

// A combo over names with a first item that names nothing; true when one was chosen.
// A null none offers no such item; emptyText is then the preview of an empty value.
bool nameCombo(const char* id, std::string& value, const std::vector<std::string>& names, const char* none,
               const char* emptyText) {
    bool chosen = false;
    if (ImGui::BeginCombo(id, value.empty() ? emptyText : value.c_str())) {
        if (none && ImGui::Selectable(none, value.empty())) {
            value.clear();
            chosen = true;
        }
        // Only the rows in view are drawn: a list can hold thousands of prefabs.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(names.size()));
        while (clipper.Step())
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                // The row number is the ID, as two clips may bear the same name and would
                // otherwise clash. Only the name is stored, so both rows are then highlighted.
                ImGui::PushID(i);
                if (ImGui::Selectable(names[size_t(i)].c_str(), names[size_t(i)] == value)) {
                    value = names[size_t(i)];
                    chosen = true;
                }
                ImGui::PopID();
            }
        ImGui::EndCombo();
    }
    return chosen;
}

// A combo over the states; first, optionally, "(n'importe lequel)" for -1.
void stateCombo(const char* id, int32_t& index, const AnimStateMachine& m, bool anyState) {
    // The preview comes from stateLabel, so an index past the end shows "?" and stays as it is
    // until a state is picked.
    if (!ImGui::BeginCombo(id, stateLabel(m.states, index).c_str())) return;
    if (anyState && ImGui::Selectable("(n'importe lequel)", index < 0)) index = -1;
    for (size_t i = 0; i < m.states.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(m.states[i].name.c_str(), static_cast<int32_t>(i) == index)) index = static_cast<int32_t>(i);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void drawGraph(Editor& editor, AnimStateMachine& m, bool playing) {
    ImGui::BeginChild("schema", {-FLT_MIN, kGraphHeight}, true, ImGuiWindowFlags_NoScrollbar);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Taken once, before the boxes move the cursor: every position below is relative to this
    // point.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Arrows go into the draw list before the boxes: their lines run from centre to centre, and
    // the boxes painted later cover the ends.
    for (const AnimTransition& t : m.transitions) {
        if (!validState(m, t.to)) continue;
        const ImVec2 end = graphNodeCentre(origin, m.states[static_cast<size_t>(t.to)]);
        // A source that is no state, -1 above all, has no box to leave from, so its arrow starts
        // near the canvas's top left corner.
        const ImVec2 start = validState(m, t.from) ? graphNodeCentre(origin, m.states[static_cast<size_t>(t.from)])
                                                   : ImVec2{origin.x + 8, origin.y + 8};
        const ImVec2 d{end.x - start.x, end.y - start.y};
        // A transition from a state to itself, or two boxes at the same spot, gives a length of 0;
        // the floor of 1 avoids the division by zero and leaves u at (0, 0).
        const float length = std::max(std::sqrt(d.x * d.x + d.y * d.y), 1.0f);
        const ImVec2 u{d.x / length, d.y / length};
        const ImVec2 n{-u.y, u.x};
        const ImVec2 a{start.x + 5 * n.x, start.y + 5 * n.y};
        const ImVec2 b{end.x + 5 * n.x, end.y + 5 * n.y};
        const ImU32 colour = t.from < 0 ? IM_COL32(200, 160, 60, 200) : IM_COL32(180, 180, 190, 200);
        draw->AddLine(a, b, colour, 1.5f);
        const ImVec2 mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        // The head sits at the middle of the line, not its end, which a box hides. With u = (1, 0)
        // the tip is 7 pixels to the right of mid and the two base corners are 5 above and 5 below
        // it.
        draw->AddTriangleFilled({mid.x + 7 * u.x, mid.y + 7 * u.y}, {mid.x + 5 * u.y, mid.y - 5 * u.x},
                                {mid.x - 5 * u.y, mid.y + 5 * u.x}, colour);
    }
    for (size_t i = 0; i < m.states.size(); ++i) {
        AnimState& s = m.states[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorScreenPos({origin.x + s.pos[0], origin.y + s.pos[1]});
        // Only takes the mouse; what is seen of the box is painted below through the draw list.
        ImGui::InvisibleButton("box", kNode);
        // The threshold of 0 moves the box from the first pixel. Being active, not hovered, is
        // what counts, so a fast mouse that leaves the box still drags it.
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
            const ImVec2 delta = ImGui::GetIO().MouseDelta;
            s.pos[0] = std::max(s.pos[0] + delta.x, 0.0f);
            // The box stays within the canvas's height: y runs from 0 to 170 - 30 - 4 = 136. x is
            // bounded on the left only.
            s.pos[1] = std::clamp(s.pos[1] + delta.y, 0.0f, kGraphHeight - kNode.y - 4);
        }
        // True on the press, so starting a drag selects the state as well.
        if (ImGui::IsItemClicked()) editor.selectedGraphState = static_cast<int32_t>(i);
        // Read after the drag, so the box follows the mouse in this frame; the arrows, drawn
        // earlier, follow in the next.
        const ImVec2 p0{origin.x + s.pos[0], origin.y + s.pos[1]};
        const ImVec2 p1{p0.x + kNode.x, p0.y + kNode.y};
        const bool current = playing && m.current == static_cast<int32_t>(i);
        draw->AddRectFilled(p0, p1, current ? IM_COL32(40, 120, 60, 255) : IM_COL32(45, 48, 58, 255), 5.0f);
        // Selection wins over the entry colour: a selected entry state is outlined in blue, and in
        // orange again once another is selected.
        const ImU32 outline = editor.selectedGraphState == static_cast<int32_t>(i) ? IM_COL32(90, 170, 255, 255)
                              : m.entry == static_cast<int32_t>(i)                 ? IM_COL32(220, 170, 60, 255)
                                                                                   : IM_COL32(90, 90, 100, 255);
        draw->AddRect(p0, p1, outline, 5.0f, 0, 1.5f);
        draw->AddText({p0.x + 8, p0.y + 8}, IM_COL32(235, 235, 240, 255), s.name.c_str());
        ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::TextDisabled("Orange : état de départ. Vert : état joué. Flèche orange : depuis n'importe quel état.");
}

void drawParameters(AnimStateMachine& m, bool playing) {
    if (!ImGui::TreeNodeEx("Paramètres", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Only noted during the loop and erased after it: erasing at once would shift the parameters
    // under the reference p and the rows still to draw.
    int removed = -1;
    for (size_t i = 0; i < m.params.size(); ++i) {
        AnimParam& p = m.params[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetNextItemWidth(110);
        shortStringField("##n", p.name);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(100);
        int type = std::clamp(static_cast<int>(p.type), 0, 2);
        if (ImGui::Combo("##t", &type, kParamTypes, 3)) p.type = static_cast<AnimParamType>(type);
        ImGui::SameLine();
        // While playing, the row edits the live value and leaves the default alone; otherwise it
        // edits the default.
        float& value = playing ? p.value : p.defaultValue;
        ImGui::SetNextItemWidth(70);
        // Booleans and triggers are kept in the same float as numbers: anything but 0 shows as
        // ticked, and a click stores exactly 1 or 0. A number of 0.5 turned into a boolean thus
        // shows ticked and stays 0.5 until clicked.
        if (p.type != AnimParamType::Number) {
            bool on = value != 0.0f;
            if (ImGui::Checkbox("##v", &on)) value = on ? 1.0f : 0.0f;
        } else {
            // Equal minimum and maximum mean no limits to ImGui, so negative values can be
            // entered.
            ImGui::DragFloat("##v", &value, 0.05f, 0.0f, 0.0f, "%.3f");
        }
        ImGui::SameLine();
        if (ImGui::SmallButton("×")) removed = static_cast<int>(i);
        ImGui::PopID();
    }
    if (removed >= 0) m.params.erase(m.params.begin() + removed);
    if (ImGui::SmallButton("+ Paramètre")) {
        AnimParam p;
        p.name = "param" + std::to_string(m.params.size() + 1);
        m.params.push_back(p);
    }
    if (playing) ImGui::TextDisabled("Pendant la partie : valeurs actuelles (modifiables pour essayer).");
    ImGui::TreePop();
}

void drawStates(Editor& editor, AnimatorComponent& a, const std::vector<std::string>& clips, bool playing) {
    AnimStateMachine& m = a.stateMachine;
    if (!ImGui::TreeNodeEx("États", ImGuiTreeNodeFlags_DefaultOpen)) return;
    stateCombo("Départ", m.entry, m, false);
    // With no states this is max(-1, 0) = 0, which keeps the clamp's bounds in order. Index 0 is
    // then still no state, hence the test for an empty list before s is taken.
    const int32_t last = std::max(static_cast<int32_t>(m.states.size()) - 1, 0);
    editor.selectedGraphState = std::clamp(editor.selectedGraphState, 0, last);
    std::vector<std::string> params;
    for (const AnimParam& p : m.params) params.push_back(p.name);
    if (!m.states.empty()) {
        AnimState& s = m.states[static_cast<size_t>(editor.selectedGraphState)];
        ImGui::SeparatorText(("État : " + s.name).c_str());
        if (propertyTable("st")) {
            propertyShortText("Nom", s.name);
            propertyNameCombo("Animation", s.clip, clips, "(aucun)");
            propertyDrag("Vitesse", &s.speed, 0.01f, 0.0f, 5.0f, "%.2f");
            propertyCheckbox("En boucle", &s.loop);
            propertyNameCombo("Vitesse × param.", s.speedParam, params, "(aucun)");
            propertyNameCombo("Mélange selon", s.blendParam, params, "(aucun)");
            ImGui::EndTable();
        }
        if (!s.blendParam.empty()) {
            ImGui::TextDisabled("Mélange : à chaque seuil de « %s », une animation.", s.blendParam.c_str());
            int removed = -1;
            for (size_t i = 0; i < s.blend.size(); ++i) {
                ImGui::PushID(1000 + static_cast<int>(i));
                ImGui::SetNextItemWidth(70);
                ImGui::DragFloat("##th", &s.blend[i].t, 0.05f, 0.0f, 0.0f, "%.3f");
                ImGui::SameLine();
                ImGui::SetNextItemWidth(160);
                // No item to clear the clip here: a blend point is taken away with its own button
                // instead.
                nameCombo("##clip", s.blend[i].clip, clips, nullptr, "(aucune)");
                ImGui::SameLine();
                if (ImGui::SmallButton("×")) removed = static_cast<int>(i);
                ImGui::PopID();
            }
            if (removed >= 0) s.blend.erase(s.blend.begin() + removed);
            if (ImGui::SmallButton("+ Point de mélange"))
                s.blend.push_back({s.blend.empty() ? 0.0f : s.blend.back().t + 1.0f, clips.empty() ? "" : clips[0]});
            // Sorted at each drawing, as a threshold may just have been dragged past its
            // neighbour. The stable sort keeps points with equal thresholds in their order, so
            // their rows do not swap.
            std::stable_sort(s.blend.begin(), s.blend.end(),
                             [](const AnimBlendPoint& x, const AnimBlendPoint& y) { return x.t < y.t; });
        }
        WrapRow row;
        if (playing && row.button("Aller à cet état")) setState(a, s.name, 0.2f);
        // The last state cannot be removed here; the button at the end of the section drops the
        // whole machine.
        if (m.states.size() >= 2) {
            if (row.button("Supprimer l'état")) {
                // The erase ends the life of the reference s, so nothing after this may use it.
                // The selection goes back to 0, which exists because at least one state is left.
                removeGraphState(m, editor.selectedGraphState);
                editor.selectedGraphState = 0;
            }
        }
    }
    if (ImGui::SmallButton("+ État")) {
        const size_t count = m.states.size();
        AnimState s;
        s.name = "État " + std::to_string(count + 1);
        s.clip = clips.empty() ? "" : clips[0];
        // A grid of four columns, 15 pixels between boxes. The sixth state has count 5: column 1,
        // row 1, so x = 125 + 20 = 145 and y = 45 + 20 = 65.
        s.pos[0] = static_cast<float>((count % 4) * 125 + 20);
        s.pos[1] = static_cast<float>((count / 4) * 45 + 20);
        m.states.push_back(s);
        // The size before the push is the index of the new state.
        editor.selectedGraphState = static_cast<int32_t>(count);
    }
    ImGui::TreePop();
}

void drawTransitions(Editor& editor, AnimStateMachine& m) {
    if (!ImGui::TreeNodeEx("Transitions", ImGuiTreeNodeFlags_DefaultOpen)) return;
    std::vector<std::string> params;
    for (const AnimParam& p : m.params) params.push_back(p.name);
    int removed = -1;
    for (size_t i = 0; i < m.transitions.size(); ++i) {
        AnimTransition& t = m.transitions[i];
        ImGui::PushID(2000 + static_cast<int>(i));
        const std::string label = stateLabel(m.states, t.from) + "  →  " + stateLabel(m.states, t.to);
        // "tr" is the ID and the label mere text, so the node stays open when its ends are
        // changed. Through "%s" a percent sign in a state's name is printed as it is.
        const bool open = ImGui::TreeNode("tr", "%s", label.c_str());
        ImGui::SameLine(ImGui::GetContentRegionMax().x - 24);
        if (ImGui::SmallButton("×")) removed = static_cast<int>(i);
        if (open) {
            ImGui::SetNextItemWidth(150);
            stateCombo("De", t.from, m, true);
            ImGui::SameLine();
            ImGui::SetNextItemWidth(150);
            stateCombo("Vers", t.to, m, false);
            ImGui::SetNextItemWidth(100);
            ImGui::DragFloat("Fondu (s)", &t.fade, 0.01f, 0.0f, 2.0f, "%.3f");
            ImGui::SameLine();
            // A negative exitTime means no waiting. Ticking stores 1, the end, which the slider
            // can then bring down towards 0; unticking stores -1 and hides the slider.
            bool wait = t.exitTime >= 0.0f;
            if (ImGui::Checkbox("Attendre la fin", &wait)) t.exitTime = wait ? 1.0f : -1.0f;
            if (t.exitTime >= 0.0f) {
                ImGui::SameLine();
                ImGui::SetNextItemWidth(80);
                ImGui::SliderFloat("##exit", &t.exitTime, 0.0f, 1.0f, "%.2f");
            }
            int removedCondition = -1;
            for (size_t c = 0; c < t.conditions.size(); ++c) {
                AnimCondition& cond = t.conditions[c];
                ImGui::PushID(3000 + static_cast<int>(c));
                ImGui::SetNextItemWidth(110);
                if (ImGui::BeginCombo("##p", cond.param.empty() ? "(paramètre)" : cond.param.c_str())) {
                    for (size_t p = 0; p < params.size(); ++p) {
                        ImGui::PushID(static_cast<int>(p));
                        if (ImGui::Selectable(params[p].c_str(), params[p] == cond.param)) cond.param = params[p];
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                ImGui::SameLine();
                ImGui::SetNextItemWidth(60);
                int op = std::clamp(static_cast<int>(cond.op), 0, 5);
                if (ImGui::Combo("##op", &op, kOperators, 6)) cond.op = static_cast<AnimConditionOp>(op);
                // The operators at 4 and 5 test for true or false, so no number is offered;
                // cond.value keeps its last one and shows again when a comparison is chosen.
                if (op <= 3) {
                    ImGui::SameLine();
                    ImGui::SetNextItemWidth(60);
                    ImGui::DragFloat("##val", &cond.value, 0.05f, 0.0f, 0.0f, "%.3f");
                }
                ImGui::SameLine();
                if (ImGui::SmallButton("×")) removedCondition = static_cast<int>(c);
                ImGui::PopID();
            }
            if (removedCondition >= 0) t.conditions.erase(t.conditions.begin() + removedCondition);
            if (ImGui::SmallButton("+ Condition"))
                t.conditions.push_back({params.empty() ? "" : params[0], AnimConditionOp::Greater, 0.0f});
            if (t.conditions.empty() && t.exitTime < 0.0f)
                ImGui::TextColored({1.0f, 0.7f, 0.3f, 1.0f}, "Sans condition ni attente : prise tout de suite.");
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    // Done once every row is drawn and its ID popped, so the reference t and the ImGui stacks stay
    // valid throughout the loop.
    if (removed >= 0) m.transitions.erase(m.transitions.begin() + removed);
    if (ImGui::SmallButton("+ Transition")) {
        AnimTransition t;
        t.from = editor.selectedGraphState;
        // The state after the selected one, wrapping round: with 3 states and 2 selected, (2 + 1)
        // % 3 = 0. With fewer than two states it is 0, which also keeps the modulo from a size of
        // 0.
        t.to = m.states.size() < 2 ? 0 : (editor.selectedGraphState + 1) % static_cast<int32_t>(m.states.size());
        m.transitions.push_back(t);
    }
    ImGui::TreePop();
}

}  // namespace

std::string stateLabel(const std::vector<AnimState>& states, int32_t index) {
    if (index < 0) return "(n'importe lequel)";
    if (static_cast<size_t>(index) < states.size()) return states[static_cast<size_t>(index)].name;
    return "?";
}

// Erases state k and renumbers what points past it. With k = 1, a transition 0 to 2 becomes 0 to
// 1, 2 to 3 becomes 1 to 2, and 1 to 3 is dropped. A source of -1 is never equal to or above k, so
// it stays. An invalid k changes nothing.
void removeGraphState(AnimStateMachine& m, int32_t k) {
    if (!validState(m, k)) return;
    m.states.erase(m.states.begin() + k);
    // Before the renumbering: afterwards a transition of the next state would hold k too and be
    // dropped by mistake.
    std::erase_if(m.transitions, [k](const AnimTransition& t) { return t.from == k || t.to == k; });
    for (AnimTransition& t : m.transitions) {
        if (t.from > k) --t.from;
        if (t.to > k) --t.to;
    }
    // Removing the entry itself hands the role to the state before it: entry 2 with k = 2 gives 1.
    // Entry 0 stays 0, which is now the state that followed.
    if (m.entry >= k && m.entry > 0) --m.entry;
    // The playing state gone: the animator starts again from the entry.
    if (m.current == k) m.current = -1;
    else if (m.current > k) --m.current;
}

bool propertyNameCombo(const char* label, std::string& value, const std::vector<std::string>& names,
                       const char* none) {
    // Opens the row's ID scope, closed by the PopID below; that is why "##c" can serve every row.
    propertyLabel(label);
    const bool chosen = nameCombo("##c", value, names, none, none);
    ImGui::PopID();
    return chosen;
}

SectionResult drawAnimStateMachineSection(Editor& editor, Engine& engine, Entity e) {
    AnimatorComponent* a = engine.world.tryGet<AnimatorComponent>(e);
    if (!a) return SectionResult::Keep;
    AnimStateMachine& m = a->stateMachine;
    // Open by default only when there is a machine to show.
    if (!ImGui::CollapsingHeader("États d'animation", hasStates(m) ? ImGuiTreeNodeFlags_DefaultOpen : 0))
        return SectionResult::Keep;
    std::vector<std::string> clips;
    if (a->model)
        for (const AnimationClip& c : a->model->animations) clips.push_back(c.name);
    if (!hasStates(m)) {
        wrappedText("Une machine à états choisit l'animation selon des paramètres (vitesse, au sol, saut…) "
                    "que les scripts règlent avec self:anim_set(\"vitesse\", 3).");
        if (ImGui::Button("Créer la machine à états", {-FLT_MIN, 0})) {
            // Before the machine is replaced, so that the undo step can bring back the one there
            // was.
            editor.pushUndo();
            m = stateMachineFromClips(clips);
            reset(m);
        }
        // The new machine is drawn from the next call on.
        return SectionResult::Keep;
    }
    ImGui::PushID("animgraph");
    drawGraph(editor, m, engine.playing);
    drawParameters(m, engine.playing);
    drawStates(editor, *a, clips, engine.playing);
    drawTransitions(editor, m);
    if (ImGui::SmallButton("Supprimer la machine à états")) {
        editor.pushUndo();
        // Comes after the four panels, which work on references into m and must be done with them.
        m = AnimStateMachine{};
    }
    ImGui::PopID();
    return SectionResult::Keep;
}

}  // namespace zv
