// Launch-test benchmark: what a run of vexlar_add_launch_test's runner costs while its game prints a lot.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Run {
    int status;
    long peak_kib;  // the largest resident set of the runner and every process it waited for
    double seconds;
};

Run run(const fs::path& work, const fs::path& manifest, long mebibytes) {
    const std::string size = std::to_string(mebibytes);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        // The runner's report of a passing test is one line; the game's output goes to its files.
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execl(VEXLAR_LAUNCH_TEST, VEXLAR_LAUNCH_TEST, "--name", "printer", "--work", work.c_str(), "--manifest",
              manifest.c_str(), "--executable", "Vexlar.app/Contents/MacOS/Vexlar", "--version", "1.0",
              "--launches", "1", "--timeout", "600", "--", size.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {status, usage.ru_maxrss, took.count()};
}

}  // namespace

int main() {
    std::string root = (fs::temp_directory_path() / "vexlar-launch-test-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    const fs::path manifest = fs::path(root) / "manifest.txt";
    std::ofstream(manifest) << "Vexlar.app/Contents/MacOS/Vexlar\t" << VEXLAR_LAUNCHER << "\n"
                            << "Vexlar.app/Contents/Resources/cmp-binary-1.0/game_library.dylib\t" << VEXLAR_PRINTER
                            << "\n";
    std::printf("%-12s %10s %12s %8s\n", "output MiB", "peak KiB", "seconds", "status");
    for (const long mebibytes : {0L, 2L, 20L, 200L}) {
        const Run measured = run(fs::path(root) / "work", manifest, mebibytes);
        std::printf("%-12ld %10ld %12.3f %8d\n", mebibytes, measured.peak_kib, measured.seconds,
                    WIFEXITED(measured.status) ? WEXITSTATUS(measured.status) : -1);
    }
    fs::remove_all(root);
    return 0;
}
