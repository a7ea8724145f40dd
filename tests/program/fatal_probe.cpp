// A tiny program that opens a log and fails a check, so that a test can watch
// the fatal path from outside: last log line, abnormal end, no dialog.
#include "FatalProbeCheck.h"
#include "core/Log.h"
#include "platform/FatalDialog.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    zv::openLog(argv[1]);
    // Headless runs must never wait on a dialog nobody can answer.
    zv::installFatalDialog(false);
    zv::log(zv::LogLevel::Info, "sonde : avant la vérification");
    probeCheck(argc);
    zv::log(zv::LogLevel::Info, "sonde : jamais écrit");
    return 0;
}
