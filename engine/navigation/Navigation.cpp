#include "navigation/Navigation.h"

namespace zv {

Navigation::Navigation(Engine& engine) : m_engine(engine) {}
Navigation::~Navigation() = default;
void Navigation::update(World&, float) { (void)m_engine; }
void Navigation::resetAgents(World&) {}
void Navigation::ensureBaked(World&) {}

}  // namespace zv
