#pragma once
// The sections of the components the renderer draws: mesh renderer and its
// material, point light, camera and particle emitter.

#include "editor/inspector/InspectorSections.h"

namespace zv {

SectionResult drawMeshRendererSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawPointLightSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawCameraSection(Editor& editor, Engine& engine, Entity e);
SectionResult drawParticleEmitterSection(Editor& editor, Engine& engine, Entity e);

}  // namespace zv
