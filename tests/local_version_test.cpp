// Writing a version record, called directly: the temporary name is this process's own, so only here can a test
// plant something under it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <vexlar/sdk.h>

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WriteRecord, ReplacesWhatADeadWriterLeftUnderItsName) {
    const fs::path directory = fs::temp_directory_path() / ("vexlar-record-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    const std::string temporary = "version-binary.txt." + std::to_string(getpid()) + ".tmp";
    std::ofstream("victim") << "untouched";
    const struct {
        const char* name;
        void (*plant)(const std::string&);
    } cases[] = {
        {"a half-written file", [](const std::string& path) { std::ofstream(path) << "1.0-half"; }},
        {"a link to another file", [](const std::string& path) { fs::create_symlink("victim", path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(temporary);
        EXPECT_TRUE(standalone::util::write_component_local_version("binary", "2.0"));
        EXPECT_EQ(read("version-binary.txt"), "2.0");
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
        EXPECT_EQ(read("victim"), "untouched");
    }
    fs::current_path(previous);
    fs::remove_all(directory);
}

}  // namespace
