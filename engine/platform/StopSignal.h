#pragma once
// SIGINT and SIGTERM as a request to quit: the frame loop ends the way a
// closed window ends it, so shutdown runs in its usual order. A second
// signal of either kind ends the process at once, for a shutdown that hangs.

namespace zv {

// Installs the handlers; call once, before the window's library starts.
void installStopSignals();
// The signal that asked the process to stop, or 0.
int stopSignalReceived();

}  // namespace zv
