#include "gameplay/GameplaySystems.h"

namespace zv {


}  // namespace zv
