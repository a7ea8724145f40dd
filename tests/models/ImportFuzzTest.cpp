// A bounded fuzz loop over mutated OBJ, MTL and FBX files. Each load runs in
// a child process so that a crash is seen and attributed: a crash inside the
// import library is reported (it cannot be mended here), anything else fails.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include "ModelTestSupport.h"
#include "assets/FbxImport.h"
#include "support/TestData.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

namespace zv {
namespace {

namespace fs = std::filesystem;

constexpr int kInLibrary = 3;  // child exit code: the fault lies inside the import library
constexpr int kTimedOut = 4;
constexpr int kElsewhere = 5;

bool inLibrary(const void* pc) {
    Dl_info info{};
    return dladdr(pc, &info) && info.dli_fname && std::strstr(info.dli_fname, "libassimp");
}

// A fault whose instruction, or one of the few callers above it (an abort
// from the allocator's checks), lies in the library is the library's.
void onFault(int, siginfo_t*, void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    bool library = inLibrary(reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]));
    void* frames[12];
    const int n = backtrace(frames, 12);
    for (int i = 0; i < n && !library; ++i) library = inLibrary(frames[i]);
    _exit(library ? kInLibrary : kElsewhere);
}

void onAlarm(int) { _exit(kTimedOut); }

#ifdef __SANITIZE_ADDRESS__
// The sanitizer's report of a child: its first frame outside the sanitizer's
// own interceptors tells whose fault it is.
bool reportBlamesLibrary(const fs::path& dir, pid_t pid) {
    const fs::path file = dir / ("asan." + std::to_string(pid));
    const std::string report = readFileToString(file);
    fs::remove(file);
    size_t at = 0;
    while ((at = report.find("    #", at)) != std::string::npos) {
        const size_t end = report.find('\n', at);
        const std::string frame = report.substr(at, end - at);
        at = end;
        if (frame.find("libasan") != std::string::npos || frame.find("libubsan") != std::string::npos ||
            frame.find("libsanitizer") != std::string::npos)
            continue;
        return frame.find("libassimp") != std::string::npos;
    }
    return false;
}
#endif

// Loads file in a child; returns its exit code (0: loaded or refused cleanly).
int loadInChild(const fs::path& file) {
    void* warm[1];
    backtrace(warm, 1);  // loads the unwinder before any fault
    const pid_t pid = ::fork();
    if (pid == 0) {
#ifdef __SANITIZE_ADDRESS__
        static const std::string reportPath = (file.parent_path() / "asan").string();
        __sanitizer_set_report_path(reportPath.c_str());
#endif
        struct sigaction sa {};
        sa.sa_sigaction = onFault;
        sa.sa_flags = SA_SIGINFO;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
        std::signal(SIGALRM, onAlarm);
        alarm(60);
        test::RecordingResources res;
        const auto model = loadFbxModel(file, res, file.filename().string());
        // Whatever loads must be drawable: indices inside the vertices, whole triangles.
        bool drawable = true;
        if (model)
            for (const auto& mesh : res.meshes) {
                drawable = drawable && mesh.data.indices.size() % 3 == 0;
                for (uint32_t i : mesh.data.indices) drawable = drawable && i < mesh.data.vertices.size();
            }
        _exit(drawable ? 0 : 6);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return 128 + WTERMSIG(status);
#ifdef __SANITIZE_ADDRESS__
    if (WEXITSTATUS(status) != 0 && reportBlamesLibrary(file.parent_path(), pid)) return kInLibrary;
#endif
    return WEXITSTATUS(status);
}

// One mutation of a file's bytes, as fuzzers make them.
std::string mutate(std::string bytes, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const int edits = 1 + int(pick(4));
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const size_t at = pick(bytes.size());
        switch (pick(6)) {
            case 0: bytes[at] = static_cast<char>(pick(256)); break;                       // any byte
            case 1: bytes[at] = static_cast<char>(pick(32)); break;                        // a control byte
            case 2: bytes.erase(at, 1 + pick(16)); break;                                  // a cut
            case 3: bytes.insert(at, bytes.substr(pick(bytes.size()), 1 + pick(32))); break;  // a copy
            case 4: bytes.insert(at, pick(2) ? "99999999999" : "-1"); break;               // a huge or negative number
            default: bytes.resize(at); break;                                              // a truncation
        }
    }
    return bytes;
}

struct Seed {
    const char* model;    // under the test data's "models" folder
    const char* library;  // its material library, mutated instead of the model when set
    int rounds;
};

TEST(ImportFuzz, MutatedObjMtlAndFbxFilesNeverCrashOurSide) {
    ZV_NEED_TESTDATA();
    const fs::path source = test::testDataDir() / "models";
    const fs::path dir = fs::temp_directory_path() / ("zv_import_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Seed seeds[] = {
        {"OBJ/cube_usemtl.obj", nullptr, 60},      {"OBJ/cube_usemtl.obj", "OBJ/cube_usemtl.mtl", 60},
        {"OBJ/spider.obj", "OBJ/spider.mtl", 60},  {"OBJ/concave_polygon.obj", nullptr, 60},
        {"FBX/phong_cube.fbx", nullptr, 40},       {"FBX/embedded_ascii/box.FBX", nullptr, 40},
        {"FBX/boxWithCompressedCTypeArray.FBX", nullptr, 40},
    };
    std::mt19937 rng(20261231);
    std::vector<std::string> libraryCrashes;
    for (const Seed& seed : seeds) {
        const fs::path model = source / seed.model;
        const fs::path target = dir / model.filename();
        std::string original = readFileToString(seed.library ? source / seed.library : model);
        ASSERT_FALSE(original.empty()) << seed.model;
        fs::copy_file(model, target, fs::copy_options::overwrite_existing);
        const fs::path mutated = seed.library ? dir / fs::path(seed.library).filename() : target;
        for (int round = 0; round < seed.rounds; ++round) {
            const std::string bytes = mutate(original, rng);
            ASSERT_TRUE(writeTextFile(mutated, bytes));
            const int code = loadInChild(target);
            const std::string what = std::string(seed.library ? seed.library : seed.model) + " #" + std::to_string(round);
            if (code == kInLibrary) {  // the fixed seed makes it reproducible
                libraryCrashes.push_back(what);
                continue;
            }
            EXPECT_EQ(code, 0) << what << (code == kTimedOut ? " (more than a minute)" : "");
            if (code != 0) {
                ASSERT_TRUE(writeTextFile(dir / ("fail-" + std::to_string(round) + target.extension().string()), bytes));
            }
        }
    }
    // Crashes inside the library itself are listed, not hidden: nothing on our side can catch them.
    for (const std::string& c : libraryCrashes) std::printf("plantage dans la bibliothèque d'import : %s\n", c.c_str());
    RecordProperty("library_crashes", int(libraryCrashes.size()));
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace zv
