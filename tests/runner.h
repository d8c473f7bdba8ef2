// A real Vexlar.app in a temporary directory, with fixture game libraries, and the launcher run in it.
#ifndef VEXLAR_TESTS_RUNNER_H
#define VEXLAR_TESTS_RUNNER_H

#include <sys/resource.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace vexlar_test {

struct Launch {
    std::string out;
    std::string err;
    int status;  // exit status, or 128 + signal number
};

struct LaunchOptions {
    // Runs the launcher as an unprivileged user; the bundle is handed to that user first, unless the
    // test has given its files the owners it needs.
    bool unprivileged = false;
    bool keep_owners = false;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool killed_past_file_size_limit = false;  // as a process is by default, rather than the write failing
    int umask = -1;                            // -1: the test's own
    // Words that start the launcher, such as the dynamic loader; or an open launcher file to execute.
    std::vector<std::string> through;
    int executable_fd = -1;
};

class Bundle {
public:
    // resources_length > 0 pads the directories above the bundle so that the Resources path has that length.
    explicit Bundle(std::size_t resources_length = 0);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::filesystem::path& resources() const { return resources_; }
    const std::filesystem::path& executable() const { return executable_; }

    // Places fixture <fixture>.dylib as cmp-<component>-<version>/game_library.dylib.
    void install(const std::string& fixture, const std::string& version, const std::string& component = "binary") const;
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool has(const std::string& relative) const;
    // Every path below Resources, directories with a trailing slash.
    std::set<std::string> files() const;

    // argv[0] is the launcher's path; args follow it.
    Launch launch(const std::vector<std::string>& args = {}, const LaunchOptions& options = {}) const;

private:
    std::filesystem::path root_;
    std::filesystem::path resources_;
    std::filesystem::path executable_;
};

std::filesystem::path fixture(const std::string& name);
bool running_as_root();

}  // namespace vexlar_test

#endif
