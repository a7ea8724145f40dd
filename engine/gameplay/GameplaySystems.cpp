#include "gameplay/GameplaySystems.h"

namespace zv {

void AiSystem::update(float) { (void)m_engine; }
void AiSystem::reset() {}
void LevelStreaming::update(Vec3, float) { (void)m_engine; }
void LevelStreaming::reset() {}
void HotReload::update(float) { (void)m_engine; }

}  // namespace zv
