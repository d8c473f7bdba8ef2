// Writing a version record from several threads of one process, called directly: a launch has only one.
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

// Nothing is locked, so only the temporary files' names keep simultaneous writers apart.
TEST(WriteRecord, ThreadsWritingAtOnceNeverShowAHalfWrittenRecord) {
    const fs::path directory = fs::temp_directory_path() / ("vexlar-record-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const fs::path previous = fs::current_path();
    fs::current_path(directory);

    constexpr int WRITERS = 4, WRITES = 50;
    std::set<std::string> versions;
    for (int writer = 0; writer < WRITERS; ++writer) versions.insert(std::string(1 + writer * 3000, 'a' + writer));
    ASSERT_TRUE(standalone::util::write_component_local_version("binary", *versions.begin()));

    std::atomic<int> failed_writes{0}, running{WRITERS};
    std::vector<std::thread> writers;
    for (const std::string& version : versions)
        writers.emplace_back([&, version] {
            for (int write = 0; write < WRITES; ++write)
                if (!standalone::util::write_component_local_version("binary", version)) ++failed_writes;
            --running;
        });
    std::set<std::string> seen;
    while (running > 0) seen.insert(standalone::util::read_component_local_version("binary"));
    for (auto& writer : writers) writer.join();

    EXPECT_EQ(failed_writes, 0);
    for (const std::string& version : seen) EXPECT_EQ(versions.count(version), 1u) << version.size() << " bytes";
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(".")) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"version-binary.txt"});

    fs::current_path(previous);
    fs::remove_all(directory);
}

}  // namespace
