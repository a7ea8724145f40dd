#pragma once

namespace zv {

// Routes the fatal handler's message to a desktop message box, but only when
// somebody can answer it: never headless, under the self-test, or without a
// reachable display, where a box would block the run forever.
void installFatalDialog(bool interactive);

}  // namespace zv
