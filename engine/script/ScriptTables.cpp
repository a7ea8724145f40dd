#include "script/ScriptTables.h"

namespace zv {

namespace {

const ScriptTable kTables[] = {
    {ScriptTableKind::Entity, kEntityFunctions, kEntityMethods},
    {ScriptTableKind::Global, kEntityGlobalFunctions},
    {ScriptTableKind::Global, kGameFunctions},
    // Animator, networked entities (and, later, navigation agents).
    {ScriptTableKind::Entity, kAnimationStateFunctions},
    {ScriptTableKind::Entity, kNetworkEntityFunctions},
    // Translation and preload, network, terrain.
    {ScriptTableKind::Global, kTranslationFunctions},
    {ScriptTableKind::Global, kNetworkFunctions},
    {ScriptTableKind::Global, kTerrainFunctions},
    // In-world UI, the rest of the animator, bodies and layers.
    {ScriptTableKind::Entity, kUiEntityFunctions},
    {ScriptTableKind::Entity, kAnimationFunctions},
    {ScriptTableKind::Entity, kPhysicsEntityFunctions},
    // UI screens (zv.ui_set replaces the entity form; self:ui_set keeps it), sound effects, relays, queries.
    {ScriptTableKind::Global, kUiFunctions},
    {ScriptTableKind::Global, kAudioEffectFunctions},
    {ScriptTableKind::Global, kRelayFunctions},
    {ScriptTableKind::Global, kPhysicsFunctions},
    // Navigation agents and paths; joints, vehicles and ragdolls.
    {ScriptTableKind::Entity, kNavigationEntityFunctions},
    {ScriptTableKind::Global, kNavigationFunctions},
    {ScriptTableKind::Entity, kJointVehicleFunctions},
    // Dialogues, brains, achievements and streamed levels.
    {ScriptTableKind::Entity, kDialogueAiEntityFunctions},
    {ScriptTableKind::Global, kGameplayFunctions},
};

}  // namespace

std::span<const ScriptTable> scriptTables() { return kTables; }

}  // namespace zv
