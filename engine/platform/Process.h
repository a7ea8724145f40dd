#pragma once
// Starting other programs. A program is always given as an argument vector
// (program first, found on PATH when it has no slash) and never through a
// shell, so no argument can change what is run.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace zv {

// Starts the program and returns at once; an empty working folder keeps the caller's.
bool launchProcess(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder = {});
// The same in a new terminal window ("x-terminal-emulator -e ..."); without a
// terminal emulator the program shares the caller's standard streams.
bool launchProcessInConsole(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder = {});
// Waits up to timeoutMs (negative: no limit) and gives the exit code; -1 when
// the program cannot be started, dies from a signal, runs past the time-out or
// is cancelled by `cancel` becoming true: it is then killed with every process
// it started (the program runs in a process group of its own).
int runProcessAndWait(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                      int timeoutMs, const std::atomic<bool>* cancel = nullptr);
// Opens a file, folder or address with the desktop's chosen program (xdg-open).
bool openWithShell(const std::filesystem::path& target);

namespace detail {
// Runs the program, waits for it and collects its standard output; false
// when it cannot be started or does not exit with code 0.
bool runCapturingOutput(const std::vector<std::string>& arguments, std::string& output);
// The program's full path when it is on PATH (or is a path to an executable).
std::filesystem::path findProgram(const std::string& name);
}  // namespace detail

}  // namespace zv
