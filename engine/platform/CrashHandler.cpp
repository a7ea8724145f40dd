/*
 * Turns a fatal signal or an uncaught C++ exception into a report file, log lines and an optional
 * dialog, then lets the process die. The install step prepares the shared state g (paths, names,
 * log descriptor, dialog tool) and registers both handlers last. Either handler claims g.reported,
 * captures the frames and hands them to report, which formats into scratch buffers in g and sends
 * the stack through a Sink, first to the file and then to the log. Names left mangled by a signal
 * are made readable by the next install.
 */
#include "platform/CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <system_error>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include "core/Files.h"
#include "core/Log.h"

// Everything reached from the signal handler is async-signal-safe: fixed
// buffers filled at install time, formatting by hand, output through write(2).
// The logger is not used from a signal: its mutex may be held by the very
// code that crashed.

namespace zv {
namespace {

// A fixed-capacity text that silently truncates.
template <size_t N>
struct Text {
    // Uninitialised in a local Text until the first add or clear writes the terminator.
    char data[N];
    size_t size = 0;

    void clear() { size = 0; data[0] = '\0'; }
    Text& add(const char* s, size_t n) {
        // N counts the terminator, so a Text<16> keeps at most 15 bytes and drops the rest.
        for (size_t i = 0; i < n && size + 1 < N; ++i) data[size++] = s[i];
        data[size] = '\0';
        return *this;
    }
    Text& add(const char* s) { return s ? add(s, std::strlen(s)) : *this; }
    Text& add(char c) { return add(&c, 1); }
    Text& number(uint64_t v, unsigned width = 0, char pad = '0') {
        char digits[24];
        unsigned n = 0;
        // Digits come out lowest first and are added in reverse. The do-while makes 0 print as
        // "0". The width only pads: 7 with width 2 gives "07", while 123 stays "123".
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (unsigned i = n; i < width; ++i) add(pad);
        while (n) add(digits[--n]);
        return *this;
    }
    Text& hex(uint64_t v, unsigned width = 0) {
        // Sixteen digits of four bits each cover a full 64-bit value.
        char digits[16];
        unsigned n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[v & 0xF];
            v >>= 4;
        } while (v);
        for (unsigned i = n; i < width; ++i) add('0');
        while (n) add(digits[--n]);
        return *this;
    }
};

struct CivilTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

// Days-from-civil inverse (proleptic Gregorian), so no locale or time-zone
// lock is taken while crashing.
CivilTime civilFromSeconds(int64_t t) {
    int64_t days = t / 86400;
    int64_t rest = t % 86400;
    // Division truncates toward zero, so times before 1970 are moved to the day below: t = -1
    // gives rest 86399 and day -1, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 0000-03-01, so that a leap day is the last day of its year. For t = 0: era
    // 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    CivilTime c{};
    c.day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // Years here start in March, so January and February belong to the next civil year.
    c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<unsigned>(rest / 3600);
    c.minute = static_cast<unsigned>(rest / 60 % 60);
    c.second = static_cast<unsigned>(rest % 60);
    return c;
}

// For 0 seconds and pid 42 this gives "plantage-19700101-000000-42.txt". demangleCrashFiles finds
// reports by this prefix and extension, so they must change together.
template <size_t N>
void addReportName(Text<N>& out, int64_t localSeconds, long pid) {
    const CivilTime c = civilFromSeconds(localSeconds);
    out.add("plantage-").number(static_cast<uint64_t>(c.year), 4).number(c.month, 2).number(c.day, 2).add('-');
    out.number(c.hour, 2).number(c.minute, 2).number(c.second, 2).add('-').number(static_cast<uint64_t>(pid)).add(".txt");
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// More than the 40 frames emitStack prints, so a few leading handler frames can be skipped without
// shortening the printed stack.
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 64 * 1024;

enum class DialogTool { None, Zenity, Kdialog, Xmessage };

// Process-wide state, written by install on the main thread before any crash.
struct State {
    Text<4096> folder;
    Text<512> title;
    Text<512> logName;          // the log file's name, for the player's message
    Text<512> previousLogName;  // the name it gets at the next start
    bool showDialog = false;
    // Opened by install for the raw writes of Sink::emit; -1 while there is no log file.
    int logFd = -1;
    int64_t utcOffset = 0;  // seconds, taken at install
    DialogTool dialogTool = DialogTool::None;
    Text<4096> dialogPath;
    // Whichever handler first swaps in 1 makes the report; a later one sees 1 and exits at once.
    // This is what lets report use the scratch buffers below without a lock.
    std::atomic<int> reported{0};

    // Scratch space for the one crash that is reported.
    Text<4200> reportPath;
    Text<1024> line;
    Text<8192> message;
    Text<1024> arg1;
    Text<8400> arg2;
    void* frames[kMaxFrames];
};

State g;
// Static, so it exists before any crash and needs no allocation.
alignas(16) char g_altStack[kAltStackSize];
// Taken during static initialisation; the time stamps of raw log lines count from here.
const timespec g_start = [] {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}();

bool writeAll(int fd, const char* data, size_t size) { return writeAllToFd(fd, data, size); }

// Where crash lines go: the report file, and the log (through the logger
// outside a signal, else appended raw to the log file and standard error).
struct Sink {
    int reportFd = -1;  // report file, when one is being written
    // Stays false after one failed or short write, so report does not announce an incomplete file
    // as saved.
    bool reportOk = true;
    bool toLog = true;
    bool useLogger = false;

    void emit(const char* text, size_t size) {
        if (reportFd >= 0) {
            const ssize_t n = ::write(reportFd, text, size);
            const ssize_t m = ::write(reportFd, "\n", 1);
            reportOk = reportOk && n == static_cast<ssize_t>(size) && m == 1;
        }
        if (!toLog) return;
        if (useLogger) {
            logMessage(LogLevel::Error, std::string_view(text, size));
            return;
        }
        // Same shape as the logger's file lines.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still sums correctly: from 1.9 s to 3.1 s is 2 *
        // 1000 - 800 = 1200 ms.
        const int64_t ms = (now.tv_sec - g_start.tv_sec) * 1000 + (now.tv_nsec - g_start.tv_nsec) / 1000000;
        Text<1200> out;
        out.add('[');
        Text<16> stamp;
        stamp.number(static_cast<uint64_t>(ms / 1000)).add('.').number(static_cast<uint64_t>(ms % 1000), 3);
        // Right-aligns the stamp in 8 columns: 1200 ms becomes "[   1.200] ".
        for (size_t i = stamp.size; i < 8; ++i) out.add(' ');
        out.add(stamp.data, stamp.size).add("] ").add(logLevelName(LogLevel::Error)).add(' ').add(text, size).add('\n');
        writeAll(STDERR_FILENO, out.data, out.size);
        writeAll(g.logFd, out.data, out.size);
    }
    template <size_t N>
    void emit(const Text<N>& t) { emit(t.data, t.size); }
};

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "?";
    }
}

// Returns a pointer into the given path, so nothing is allocated and the result lives as long as
// the path.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "  #N  name (+0xOFF) [module]": the offset is from the symbol, or from the
// module's base when the symbol is unknown, so addr2line can resolve it.
void emitStack(Sink& sink, void* const* frames, int count, bool demangle) {
    static constexpr char kTitle[] = "Pile d'appels :";
    sink.emit(kTitle, sizeof(kTitle) - 1);
    for (int i = 0; i < count && i < 40; ++i) {
        const auto pc = reinterpret_cast<uintptr_t>(frames[i]);
        if (pc == 0) break;
        Dl_info info{};
        // Frames after the first hold return addresses, which point past the call. When the call
        // is a function's last instruction, that address already belongs to the next symbol, so
        // the lookup uses one byte less. The printed offset still uses the real pc.
        const bool found = dladdr(reinterpret_cast<void*>(i > 0 ? pc - 1 : pc), &info) != 0;
        // With a symbol at 0x401200, a pc of 0x401234 prints as +0x34. When nothing is found the
        // base is 0 and the whole address is printed.
        const uintptr_t base = found && info.dli_saddr ? reinterpret_cast<uintptr_t>(info.dli_saddr)
                               : found              ? reinterpret_cast<uintptr_t>(info.dli_fbase)
                                                    : 0;
        Text<1024>& l = g.line;
        l.clear();
        l.add("  #").number(static_cast<uint64_t>(i));
        if (i < 10) l.add(' ');
        const char* name = found && info.dli_sname ? info.dli_sname : "?";
        // Only outside a signal: demangling allocates.
        char* readable = demangle && name[0] == '_' ? abi::__cxa_demangle(name, nullptr, nullptr, nullptr) : nullptr;
        l.add(' ').add(readable ? readable : name).add(" (+0x").hex(pc - base).add(')');
        std::free(readable);
        if (found && info.dli_fname) l.add(" [").add(baseName(info.dli_fname)).add(']');
        sink.emit(l);
    }
}

// Runs the tool chosen at install in a child process and blocks until it ends, so the crashed
// process stays alive while the message is on screen.
void showDialog(const Text<8192>& text) {
    if (!g.showDialog || g.dialogTool == DialogTool::None) return;
    // Zero-filled, and no tool uses more than five entries, so the list ends with the null that
    // execv requires.
    const char* argv[8] = {};
    switch (g.dialogTool) {
        case DialogTool::Zenity:
            g.arg1.clear();
            g.arg1.add("--title=").add(g.title.data);
            g.arg2.clear();
            g.arg2.add("--text=").add(text.data);
            // The message contains file paths, whose '&' or '<' zenity would otherwise read as
            // markup.
            argv[0] = "zenity"; argv[1] = "--error"; argv[2] = "--no-markup"; argv[3] = g.arg1.data; argv[4] = g.arg2.data;
            break;
        case DialogTool::Kdialog:
            argv[0] = "kdialog"; argv[1] = "--title"; argv[2] = g.title.data; argv[3] = "--error"; argv[4] = text.data;
            break;
        case DialogTool::Xmessage:
            argv[0] = "xmessage"; argv[1] = "-center"; argv[2] = "-title"; argv[3] = g.title.data; argv[4] = text.data;
            break;
        case DialogTool::None: return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The path is already complete, so no PATH search is needed here. If execv fails, _exit
        // ends the child without running the exit handlers or flushing the stdio buffers it
        // inherited from the parent.
        execv(g.dialogPath.data, const_cast<char* const*>(argv));
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        // A signal can interrupt the wait before the child has ended, so only EINTR retries.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// The whole report. `what` describes the crash for the log line; the frames
// come from the caller so a signal's own frames can be skipped.
void report(const char* what, const char* detail, void* const* frames, int frameCount, bool useLogger) {
    bool written = false;
    bool headerOk = false;
    int reportFd = -1;
    g.reportPath.clear();
    if (g.folder.size > 0) {
        // Install already creates the folder; this restores its last level if it has gone since.
        // The result is ignored because the open below fails if the folder is still missing.
        mkdir(g.folder.data, 0700);
        const int64_t local = static_cast<int64_t>(time(nullptr)) + g.utcOffset;
        g.reportPath.add(g.folder.data, g.folder.size).add('/');
        addReportName(g.reportPath, local, static_cast<long>(getpid()));
        // Exclusive: a report never replaces another one.
        reportFd = ::open(g.reportPath.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (reportFd >= 0) {
            Text<1024>& l = g.line;
            l.clear();
            const CivilTime c = civilFromSeconds(local);
            l.add("Rapport de plantage de ").add(g.title.data).add(" — ").number(static_cast<uint64_t>(c.year), 4).add('-');
            l.number(c.month, 2).add('-').number(c.day, 2).add(' ').number(c.hour, 2).add(':').number(c.minute, 2).add(':');
            l.number(c.second, 2).add(", processus ").number(static_cast<uint64_t>(getpid())).add('\n');
            l.add(detail).add("\n\n");
            headerOk = writeAll(reportFd, l.data, l.size);
        }
    }

    if (reportFd >= 0) {
        Sink file;
        file.reportFd = reportFd;
        // The file gets its own pass over the stack, so the log does not receive the frames twice.
        file.toLog = false;
        emitStack(file, frames, frameCount, useLogger);
        // The close is evaluated first, so it happens even if an earlier write failed, and its own
        // error also counts as a failed report.
        written = ::close(reportFd) == 0 && headerOk && file.reportOk;
    }

    Sink sink;
    sink.useLogger = useLogger;
    Text<1024>& l = g.line;
    l.clear();
    l.add("Plantage (").add(what).add(") — rapport : ").add(written ? "écrit" : "impossible");
    sink.emit(l);
    emitStack(sink, frames, frameCount, useLogger);

    Text<8192>& m = g.message;
    m.clear();
    m.add(g.title.data).add(" a rencontré un problème et doit se fermer.\n\n");
    // The log is renamed at the next start: the player needs both names.
    if (written)
        m.add("Un rapport a été enregistré ici :\n").add(g.reportPath.data)
            .add("\n\nEnvoyez-le aux développeurs avec le fichier ").add(g.logName.data)
            .add(" (renommé ").add(g.previousLogName.data).add(" au prochain lancement), merci !");
    else
        m.add("Le rapport n'a pas pu être enregistré. Le fichier ").add(g.logName.data)
            .add(" (renommé ").add(g.previousLogName.data).add(" au prochain lancement) décrit le problème.");
    if (useLogger) closeLog();
    showDialog(m);
}

// The first frame that belongs to the crashed code, past the handler's own.
int firstCrashedFrame(void* const* frames, int count, const void* context) {
    if (!context) return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    const auto pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    const uintptr_t pc = 0;
#endif
    for (int i = 0; i < count; ++i)
        if (reinterpret_cast<uintptr_t>(frames[i]) == pc) return i;
    return 0;
}

void onFatalSignal(int sig, siginfo_t* info, void* context) {
    // A fatal signal arriving once a report has begun ends the process here, with the shell's
    // status for that signal: 139 for SIGSEGV, which is 128 + 11.
    if (g.reported.exchange(1) != 0) _exit(128 + sig);

    const int count = backtrace(g.frames, kMaxFrames);
    const int first = firstCrashedFrame(g.frames, count, context);

    // A signal sent by a process (kill, sigqueue, tgkill) has no fault
    // address: its fields name the sender instead.
    const bool sent = info && info->si_code <= 0;
    // A short text for the log line; detail below is the longer one for the head of the report
    // file.
    Text<256> what;
    what.add("signal ").add(signalName(sig));
    if (sent) what.add(" envoyé par le processus ").number(static_cast<uint64_t>(info->si_pid));
    else what.add(", adresse 0x").hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    Text<512> detail;
    detail.add("Signal : ").number(static_cast<uint64_t>(sig)).add(" (").add(signalName(sig)).add(", code ");
    // The number formatter takes unsigned values, so the sign is added by hand: code -6 prints as
    // "-6".
    if (info && info->si_code < 0) detail.add('-').number(static_cast<uint64_t>(-info->si_code));
    else detail.number(static_cast<uint64_t>(info ? info->si_code : 0));
    if (sent)
        detail.add(")\nEnvoyé par le processus ").number(static_cast<uint64_t>(info->si_pid)).add(" (utilisateur ")
            .number(static_cast<uint64_t>(info->si_uid)).add(')');
    else
        detail.add(")\nAdresse : 0x").hex(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16);
    report(what.data, detail.data, g.frames + first, count - first, false);

    // Let the default action end the process, with the usual status.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

void onTerminate() {
    // The status of an abort, 128 + 6, when a report has already been started.
    if (g.reported.exchange(1) != 0) _exit(134);
    std::string whatText;
    // Null when terminate was called with no exception in flight. Rethrowing is how the stored
    // exception's type is reached; one not derived from std::exception leaves the text empty and
    // is reported as unknown.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            whatText = ex.what();
        } catch (...) {
        }
    }
    const std::string what = whatText.empty() ? "exception C++ non interceptée" : "exception C++ non interceptée : " + whatText;
    const std::string detail = "Exception C++ non interceptée : " + (whatText.empty() ? std::string("(inconnue)") : whatText);
    const int count = backtrace(g.frames, kMaxFrames);
    // Outside a signal the logger may be used, and its file closed at the end.
    report(what.c_str(), detail.c_str(), g.frames, count, true);
    // Abort then ends the process through the default action, whatever handler SIGABRT had.
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Runs at install because it reads the environment and allocates, which a signal handler must not
// do. Without an X11 or Wayland display there is nowhere to show a dialog.
DialogTool findDialogTool(Text<4096>& path) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return DialogTool::None;
    const char* env = std::getenv("PATH");
    const std::string dirs = env && *env ? env : "/usr/bin:/bin";
    const std::pair<const char*, DialogTool> tools[] = {
        {"zenity", DialogTool::Zenity}, {"kdialog", DialogTool::Kdialog}, {"xmessage", DialogTool::Xmessage}};
    // The tool order outranks the PATH order: zenity in the last directory wins over kdialog in
    // the first.
    for (const auto& [name, tool] : tools) {
        size_t start = 0;
        while (start <= dirs.size()) {
            // For "/usr/bin:/bin" the slices are 0 to 8 and 9 to 13, then start becomes 14, past
            // the size of 13, and the loop ends.
            const size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            // Empty PATH entries are skipped, and the length limit ensures the path fits its
            // buffer uncut.
            if (end > start && access(candidate.c_str(), X_OK) == 0 && candidate.size() < 4000) {
                path.clear();
                path.add(candidate.c_str());
                return tool;
            }
            start = end + 1;
        }
    }
    return DialogTool::None;
}

// Includes '.' and '$' so that a symbol with a compiler suffix such as ".constprop.0" is taken as
// one name.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$';
}

// Rewrites a crash file with readable names; a file without mangled names is left untouched.
void demangleCrashFile(const std::filesystem::path& file) {
    const std::optional<std::string> text = readTextFile(file);
    if (!text || text->find("_Z") == std::string::npos) return;
    const std::string readable = demangleCrashText(*text);
    if (readable != *text) writeFileAtomically(file, readable.data(), readable.size());
}

// The reports and the log a crashed run left, as the next start finds them.
void demangleCrashFiles(const std::filesystem::path& folder, const std::filesystem::path& previousLog) {
    std::error_code ec;
    if (!folder.empty()) {
        // With ec, a folder that cannot be opened gives an empty loop instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("plantage-", 0) == 0 && entry.path().extension() == ".txt" && entry.is_regular_file(ec))
                demangleCrashFile(entry.path());
        }
    }
    if (!previousLog.empty() && std::filesystem::is_regular_file(previousLog, ec)) demangleCrashFile(previousLog);
}

}  // namespace

// Copies the text and replaces each mangled name it can decode: "#3  _Z3foov (+0x10)" becomes "#3
// foo() (+0x10)". Names that cannot be decoded are kept as they are.
std::string demangleCrashText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        // A "_Z" in the middle of a word is not a symbol: in "my_Zone" the 'y' before it rules it
        // out.
        const bool start = text.compare(i, 2, "_Z") == 0 && (i == 0 || !isNameChar(text[i - 1]));
        if (!start) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && isNameChar(text[end])) ++end;
        // The demangler needs a terminated string, which a slice of the view is not.
        const std::string mangled(text.substr(i, end - i));
        int status = 0;
        char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        out += status == 0 && readable ? readable : mangled;
        std::free(readable);
        i = end;
    }
    return out;
}

std::string crashReportFileName(int64_t localSeconds, long pid) {
    Text<128> t;
    t.clear();
    addReportName(t, localSeconds, pid);
    return std::string(t.data, t.size);
}

// Everything the handlers read is filled in before they are registered at the end, so keep that
// order. A repeated call refills the same state and closes the previous log descriptor.
void CrashHandler::install(const std::filesystem::path& folder, const std::string& title, bool showDialog,
                           const std::filesystem::path& logFile) {
    g.showDialog = showDialog;
    std::error_code ec;
    // Creates the missing parents too, which the single mkdir at crash time cannot do.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string folderText = folder.string();
    g.folder.clear();
    // A path too long for the buffers leaves the folder empty, which means no report file, rather
    // than a truncated path pointing elsewhere.
    if (folderText.size() < 4000) g.folder.add(folderText.c_str());
    if (folder.empty())
        log(LogLevel::Warn, "Aucun dossier utilisateur connu (ni XDG_DATA_HOME ni HOME) : un plantage ne laissera pas de rapport.");
    g.title.clear();
    g.title.add(title.c_str());
    const std::string logName = logFile.empty() ? std::string("Zorvan.log") : logFile.filename().string();
    g.logName.clear();
    g.logName.add(logName.c_str());
    g.previousLogName.clear();
    g.previousLogName.add(std::filesystem::path(previousLogPath(logName)).filename().string().c_str());
    demangleCrashFiles(folder, logFile.empty() ? std::filesystem::path() : std::filesystem::path(previousLogPath(logFile.string())));

    if (g.logFd >= 0) ::close(g.logFd);
    // A descriptor separate from the logger's, so a signal can write without the logger's mutex.
    // Append mode puts each write at the current end of the file.
    g.logFd = logFile.empty() ? -1 : ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);

    tzset();
    const time_t now = time(nullptr);
    tm local{};
    // Local time is resolved here so that a crash only adds an offset to the UTC time; 0 means UTC
    // when the conversion fails.
    g.utcOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    g.dialogTool = showDialog ? findDialogTool(g.dialogPath) : DialogTool::None;

    // The first backtrace loads the unwinder, which must not happen in a signal.
    void* warm[2];
    backtrace(warm, 2);

    // A stack overflow needs a stack of its own to report from.
    stack_t altStack{};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = kAltStackSize;
    // Applies to the calling thread, and is used only by handlers registered with SA_ONSTACK, as
    // below.
    sigaltstack(&altStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &onFatalSignal;
    // SA_SIGINFO selects the three-argument handler, which supplies the fault address and the
    // saved context that firstCrashedFrame needs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Leaves the other fatal signals unblocked, so one raised during a report still reaches the
    // guard at the top of the handler.
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
    std::set_terminate(&onTerminate);
}

// For use outside signals, since it goes through the logger and demangles. The frames are kept in
// a local array, leaving g.frames to the crash handlers.
void CrashHandler::logStackTrace() {
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    Sink sink;
    sink.useLogger = true;
    emitStack(sink, frames, count, true);
}

}  // namespace zv
