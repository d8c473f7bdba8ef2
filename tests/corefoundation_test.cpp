// The bundle services layer: where it finds Resources, and the caller's buffer limit.
#include <gtest/gtest.h>

#include <string>

#include "bundle.h"

namespace {

// Asks the bundle of this executable for its Resources URL and writes that URL's path into a
// buffer of buffer_length bytes. Gives an empty string when the call reports failure, so a caller
// must look at ok to tell why.
std::string file_system_path(const std::string& executable, CFIndex buffer_length, bool* ok) {
    __CFBundle bundle = corefoundation::bundle_for_executable(executable);
    CFURLRef url = CFBundleCopyResourcesDirectoryURL(&bundle);
    // Filled with a nonzero byte, so that the path ends early only if the call writes its own zero
    // byte; without one, the filler would show up in the compared string.
    std::string buffer(static_cast<std::size_t>(buffer_length), '\x7f');
    *ok = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(buffer.data()), buffer_length);
    CFRelease(url);
    return *ok ? buffer.c_str() : "";
}

// Contents/Resources is expected only for an executable in Contents/MacOS of a directory with a
// name before its ".app"; "/.app" has none. Any other executable gives its own directory.
TEST(BundleServices, ResourcesDirectoryOfAnExecutable) {
    const struct {
        const char* executable;
        const char* resources;
    } cases[] = {
        {"/games/Vexlar.app/Contents/MacOS/Vexlar", "/games/Vexlar.app/Contents/Resources"},
        {"/x.app/Contents/MacOS/anything", "/x.app/Contents/Resources"},
        {"/games/Contents/MacOS/Vexlar", "/games/Contents/MacOS"},
        {"/games/Vexlar.app/MacOS/Vexlar", "/games/Vexlar.app/MacOS"},
        {"/.app/Contents/MacOS/Vexlar", "/.app/Contents/MacOS"},
        {"/usr/local/bin/vexlar", "/usr/local/bin"},
        {"/vexlar", "/"},
    };
    for (const auto& c : cases) {
        bool ok = false;
        EXPECT_EQ(file_system_path(c.executable, 1024, &ok), c.resources) << c.executable;
        EXPECT_TRUE(ok) << c.executable;
    }
}

TEST(BundleServices, PathMustFitWithItsZeroByte) {
    const std::string directory = "/" + std::string(1021, 'd');  // 1022 bytes
    bool ok = false;
    EXPECT_EQ(file_system_path(directory + "/x", 1023, &ok), directory);
    EXPECT_TRUE(ok);
    // The 1022 bytes of the path fill this buffer and leave no room for the zero byte, where 1023
    // was just enough.
    file_system_path(directory + "/x", 1022, &ok);
    EXPECT_FALSE(ok);
}

TEST(BundleServices, MainBundleIsTheRunningExecutables) {
    CFBundleRef bundle = CFBundleGetMainBundle();
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle, CFBundleGetMainBundle());
    EXPECT_EQ(CFBundleCopyResourcesDirectoryURL(nullptr), nullptr);
}

}  // namespace
