#include "physics/Physics.h"

namespace zv {

Physics::Physics(Renderer& renderer) : m_renderer(renderer) {}
Physics::~Physics() = default;

void Physics::step(World&, float) { (void)m_renderer; }

void Physics::clear(World&) { contacts.clear(); }

bool Physics::raycast(Vec3, Vec3, float, RaycastHit&, Entity, uint16_t) const { return false; }

}  // namespace zv
