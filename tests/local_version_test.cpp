// Writing a version record from several threads or processes at once, called directly: a launch has one.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <vexlar/sdk.h>

namespace {

namespace fs = std::filesystem;
using standalone::util::read_component_local_version;
using standalone::util::write_component_local_version;

// Records are relative to the working directory: each test works in a directory of its own.
struct InADirectoryOfItsOwn : ::testing::Test {
    const fs::path directory = fs::temp_directory_path() / ("vexlar-record-" + std::to_string(getpid()));
    const fs::path previous = fs::current_path();
    InADirectoryOfItsOwn() {
        fs::create_directories(directory);
        fs::current_path(directory);
    }
    ~InADirectoryOfItsOwn() override {
        fs::current_path(previous);
        fs::remove_all(directory);
    }
    static std::set<std::string> files() {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(".")) found.insert(entry.path().filename().string());
        return found;
    }
};

using WriteRecord = InADirectoryOfItsOwn;

// The lock on the record's temporary file keeps simultaneous writers apart.
TEST_F(WriteRecord, ThreadsWritingAtOnceNeverShowAHalfWrittenRecord) {
    constexpr int WRITERS = 4, WRITES = 300;
    std::set<std::string> versions;
    for (int writer = 0; writer < WRITERS; ++writer) versions.insert(std::string(1 + writer * 3000, 'a' + writer));
    ASSERT_TRUE(write_component_local_version("binary", *versions.begin()));

    std::atomic<int> failed_writes{0}, running{WRITERS};
    std::vector<std::thread> writers;
    for (const std::string& version : versions)
        writers.emplace_back([&, version] {
            for (int write = 0; write < WRITES; ++write)
                if (!write_component_local_version("binary", version)) ++failed_writes;
            --running;
        });
    std::set<std::string> seen;
    while (running > 0) seen.insert(read_component_local_version("binary"));
    for (auto& writer : writers) writer.join();

    EXPECT_EQ(failed_writes, 0);
    for (const std::string& version : seen) EXPECT_EQ(versions.count(version), 1u) << version.size() << " bytes";
    EXPECT_EQ(files(), std::set<std::string>{"version-binary.txt"});
}

// What a writer process ends with.
enum Verdict { ALL_WRITTEN = 0, A_WRITE_FAILED = 1, A_HALF_WRITTEN_RECORD = 2, NOT_PROCESS_ONE = 3, NO_NAMESPACE = 4 };

// Process 1 of a new PID namespace, writing `version` over and over and reading the record back each time.
[[noreturn]] void write_as_process_one(const std::string& version, const std::set<std::string>& versions) {
    if (unshare(CLONE_NEWPID) != 0) _exit(NO_NAMESPACE);
    const pid_t one = fork();
    if (one == 0) {
        if (getpid() != 1) _exit(NOT_PROCESS_ONE);
        for (int write = 0; write < 200; ++write) {
            if (!write_component_local_version("binary", version)) _exit(A_WRITE_FAILED);
            if (!versions.count(read_component_local_version("binary"))) _exit(A_HALF_WRITTEN_RECORD);
        }
        _exit(ALL_WRITTEN);
    }
    int status = 0;
    waitpid(one, &status, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Containers sharing one install: both writers have process id 1, so nothing named after it tells them apart.
TEST_F(WriteRecord, WritersInTwoPidNamespacesBothProcessOne) {
    if (geteuid() != 0) GTEST_SKIP() << "PID namespaces need root";
    const std::set<std::string> versions = {std::string(6000, 'h'), std::string(3, 'c')};
    ASSERT_TRUE(write_component_local_version("binary", *versions.begin()));

    std::vector<pid_t> writers;
    for (const std::string& version : versions) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) write_as_process_one(version, versions);
        writers.push_back(writer);
    }
    std::set<std::string> seen;
    std::vector<int> verdicts;
    while (verdicts.size() < writers.size()) {
        seen.insert(read_component_local_version("binary"));
        int status = 0;
        if (waitpid(-1, &status, WNOHANG) > 0) verdicts.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    for (const int verdict : verdicts)
        if (verdict == NO_NAMESPACE) GTEST_SKIP() << "no PID namespace could be made";
    for (const int verdict : verdicts) EXPECT_EQ(verdict, ALL_WRITTEN);
    for (const std::string& version : seen) EXPECT_EQ(versions.count(version), 1u) << version.size() << " bytes";
    EXPECT_EQ(versions.count(read_component_local_version("binary")), 1u);
    EXPECT_EQ(files(), std::set<std::string>{"version-binary.txt"});
}

}  // namespace
