#include "gameplay/GameplaySystems.h"

namespace zv {

void HotReload::update(float) { (void)m_engine; }

}  // namespace zv
