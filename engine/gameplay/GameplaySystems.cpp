#include "gameplay/GameplaySystems.h"

namespace zv {

void DialogueSystem::update(float) { (void)m_engine; }
void DialogueSystem::draw() {}
void DialogueSystem::stop() {}
void Achievements::updateToasts(float) { (void)m_engine; }
void Achievements::drawToasts() {}
void Achievements::load() {}
void AiSystem::update(float) { (void)m_engine; }
void AiSystem::reset() {}
void LevelStreaming::update(Vec3, float) { (void)m_engine; }
void LevelStreaming::reset() {}

}  // namespace zv
