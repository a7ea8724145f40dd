#include "ui/UiSystem.h"

namespace zv {

void UiSystem::update(float) { (void)m_engine; }
void UiSystem::draw() {}
void UiSystem::reset() {}
void UiSystem::clear() {}
void UiSystem::openSceneScreens() {}

}  // namespace zv
