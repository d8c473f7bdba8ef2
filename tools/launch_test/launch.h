// Starts one launch of a bundle's launcher as players start it, and ends whatever it leaves running.
#ifndef VEXLAR_LAUNCH_TEST_LAUNCH_H
#define VEXLAR_LAUNCH_TEST_LAUNCH_H

#include <filesystem>
#include <string>
#include <vector>

namespace launch_test {

struct Outcome {
    bool started = false;  // false: the launcher could not be executed; `error` says why
    bool timed_out = false;
    bool exited = false;   // else ended by `signal`
    int status = 0;
    int signal = 0;
    std::string error;
    // Processes of the launch still running once the launcher had ended, each "<pid> <command line>".
    std::vector<std::string> left_running;
};

// Runs command (argv[0] a path) with standard input from /dev/null and its output into the two files,
// for at most timeout_seconds; then ends every process the launch started.
Outcome launch(const std::vector<std::string>& command, const std::filesystem::path& out,
               const std::filesystem::path& err, int timeout_seconds);

}  // namespace launch_test

#endif
