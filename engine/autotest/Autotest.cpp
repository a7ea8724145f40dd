/*
 * Logs the totals on the first update, then finished makes later calls return immediately.
 */
#include "autotest/Autotest.h"

#include "core/Log.h"

namespace zv {

void Autotest::update(Engine&) {
    if (finished) return;
    log(LogLevel::Info, "AUTOTEST terminé : {} réussis, {} échecs, {} ignorés", passed, failures, skipped);
    finished = true;
}

}  // namespace zv
