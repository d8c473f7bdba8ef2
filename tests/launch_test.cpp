// The launcher run as a child process in a real bundle: output bytes, exit status and files left behind.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "expected.h"
#include "runner.h"

namespace {

using namespace vexlar_test;

const std::string NO_DIRECTORY_SWITCH = "Vexlar Error: Error switching to working directory.\n";

// A bundle with the probe installed as version 1.0 and recorded as current.
struct Installed : Bundle {
    explicit Installed(std::size_t resources_length = 0) : Bundle(resources_length) {
        install("probe", "1.0");
        write("version-binary.txt", "1.0");
    }
};

TEST(HealthCheck, EachMarkerStateOnOneLaunch) {
    const struct {
        const char* name;
        Files markers_before;
        std::string out;
        Files markers_after;
    } cases[] = {
        {"never run", {}, GAME_RAN, {"inital_run"}},
        {"confirmed", {"inital_run", "startup"}, GAME_RAN, {"inital_run"}},
        {"unconfirmed", {"inital_run"}, WARNING + GAME_RAN, {"inital_run"}},
        {"startup alone", {"startup"}, GAME_RAN, {"inital_run", "startup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installed bundle;
        for (const auto& marker : c.markers_before) bundle.write(marker, "");
        const auto launch = bundle.launch();
        EXPECT_EQ(launch.out, c.out);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 0);
        EXPECT_EQ(bundle.files(), with(INSTALLED, c.markers_after));
    }
}

TEST(HealthCheck, ConsecutiveLaunchesUseUpEachConfirmation) {
    Installed bundle;
    const struct {
        std::vector<std::string> args;
        std::string out;
    } launches[] = {
        {{}, GAME_RAN},                      // first launch: marks it, no warning
        {{}, WARNING + GAME_RAN},            // the first never confirmed
        {{"--confirm"}, WARNING + GAME_RAN}, // confirming does not silence its own check
        {{}, GAME_RAN},                      // uses up that confirmation
        {{}, WARNING + GAME_RAN},            // and this run has none
    };
    for (const auto& l : launches) {
        const auto launch = bundle.launch(l.args);
        EXPECT_EQ(launch.out, l.out);
        EXPECT_EQ(launch.status, 0);
    }
}

TEST(HealthCheck, StartupWithoutInitialRunIsUsedUpByTheNextLaunch) {
    Installed bundle;
    bundle.write("startup", "");
    EXPECT_EQ(bundle.launch().out, GAME_RAN);
    EXPECT_EQ(bundle.launch().out, GAME_RAN);
    EXPECT_EQ(bundle.files(), with(INSTALLED, {"inital_run"}));
}

TEST(HealthCheck, MarkersKeepWhateverIsAlreadyThere) {
    Installed bundle;
    bundle.write("startup", "kept");
    // The launch marks its first run and leaves "startup" alone; the game's confirmations must not truncate either.
    EXPECT_EQ(bundle.launch({"--set-initial-run", "--confirm", "--confirm"}).out, GAME_RAN);
    EXPECT_EQ(bundle.read("startup"), "kept");
    bundle.write("inital_run", "also kept");
    EXPECT_EQ(bundle.launch({"--set-initial-run"}).out, GAME_RAN);
    EXPECT_EQ(bundle.read("inital_run"), "also kept");
    EXPECT_EQ(bundle.files(), with(INSTALLED, {"inital_run"}));
}

TEST(Launch, FailuresAndTheOrderOfMessages) {
    const std::string DLOPEN_MISSING = ": cannot open shared object file: No such file or directory";
    const struct {
        const char* name;
        const char* fixture;  // installed as cmp-binary-1.0, or none
        bool record;          // version-binary.txt holds 1.0
        bool unconfirmed;     // inital_run without startup
        std::string out;
    } cases[] = {
        {"no library", nullptr, true, false,
         "Vexlar Error: Could not load library: cmp-binary-1.0/game_library.dylib" + DLOPEN_MISSING + ".\n"},
        {"every message at once", nullptr, false, true,
         NO_RECORD + WARNING + "Vexlar Error: Could not load library: cmp-binary-" + ZERO + "/game_library.dylib" +
             DLOPEN_MISSING + ".\n"},
        {"no entry", "no_entry", true, false,
         "Vexlar Error: Could not find function: cmp-binary-1.0/game_library.dylib: undefined symbol: "
         "library_main.\n"},
        {"import nothing provides", "unbound_import", true, false,
         "Vexlar Error: Could not load library: cmp-binary-1.0/game_library.dylib: undefined symbol: "
         "vexlar_fixture_missing_symbol.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        if (c.fixture) bundle.install(c.fixture, "1.0");
        if (c.record) bundle.write("version-binary.txt", "1.0");
        if (c.unconfirmed) bundle.write("inital_run", "");
        const auto launch = bundle.launch();
        EXPECT_EQ(launch.out, c.out);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 255);
        // The health check has already run when the hand-off fails.
        EXPECT_TRUE(bundle.has("inital_run"));
    }
}

TEST(Launch, FileThatIsNoLibraryFailsToLoad) {
    Bundle bundle;
    bundle.write("version-binary.txt", "1.0");
    std::filesystem::create_directory(bundle.resources() / "cmp-binary-1.0");
    bundle.write("cmp-binary-1.0/game_library.dylib", "#!/bin/sh\necho not a library\n");
    const auto launch = bundle.launch();
    EXPECT_EQ(launch.out.rfind("Vexlar Error: Could not load library: cmp-binary-1.0/game_library.dylib: ", 0), 0u)
        << launch.out;
    EXPECT_EQ(launch.out.back(), '\n');
    EXPECT_EQ(launch.out.find('\n'), launch.out.size() - 1);
    EXPECT_EQ(launch.status, 255);
}

TEST(Launch, ResourcesPathMustFitTheBuffer) {
    // 1023 bytes and the zero byte fill the buffer exactly; one more does not fit.
    {
        Installed bundle(1023);
        const auto launch = bundle.launch();
        EXPECT_EQ(launch.out, GAME_RAN);
        EXPECT_EQ(launch.status, 0);
    }
    Installed bundle(1024);
    bundle.write("inital_run", "");
    const auto launch = bundle.launch();
    EXPECT_EQ(launch.out, NO_DIRECTORY_SWITCH);
    EXPECT_EQ(launch.err, "");
    EXPECT_EQ(launch.status, 255);
    EXPECT_EQ(bundle.files(), with(INSTALLED, {"inital_run"}));
}

// The dynamic loader that started this test, which is the launcher's too: the object at the interpreter's base.
std::string dynamic_loader() {
    Dl_info loader{};
    if (!dladdr(reinterpret_cast<void*>(getauxval(AT_BASE)), &loader) || !loader.dli_fname) return "";
    return loader.dli_fname;
}

// An open copy of the launcher whose path names nothing any more: removed, or only ever in memory.
int removed_launcher(const Bundle& bundle) {
    const int fd = open(bundle.executable().c_str(), O_RDONLY | O_CLOEXEC);
    unlink(bundle.executable().c_str());
    return fd;
}

// An open launcher whose path an update has since given to a new copy, with these permissions.
int launcher_replaced(const Bundle& bundle, std::filesystem::perms update_permissions) {
    const int fd = open(bundle.executable().c_str(), O_RDONLY | O_CLOEXEC);
    const std::filesystem::path update = bundle.executable().string() + ".update";
    std::filesystem::copy_file(bundle.executable(), update);
    std::filesystem::permissions(update, update_permissions);
    std::filesystem::rename(update, bundle.executable());
    return fd;
}

int launcher_in_memory(const Bundle& bundle) {
    const int fd = memfd_create("Vexlar", MFD_CLOEXEC);
    const std::string bytes = bundle.read("../MacOS/Vexlar");
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return -1;
    return fd;
}

// Where the launcher cannot tell which bundle it belongs to, it must not guess one.
TEST(Launch, WithoutItsOwnPathThereIsNoBundle) {
    const struct {
        const char* name;
        std::function<void(const Bundle&, LaunchOptions&)> start;
    } cases[] = {
        {"through the dynamic loader", [](auto&, auto& o) { o.through = {dynamic_loader()}; }},
        {"from a removed file", [](auto& b, auto& o) { o.executable_fd = removed_launcher(b); }},
        {"from a memory file", [](auto& b, auto& o) { o.executable_fd = launcher_in_memory(b); }},
        {"from a replaced file whose path names no executable now",
         [](auto& b, auto& o) {
             using std::filesystem::perms;
             o.executable_fd = launcher_replaced(b, perms::owner_read | perms::owner_write | perms::group_read);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installed bundle;
        LaunchOptions options;
        c.start(bundle, options);
        ASSERT_TRUE(options.executable_fd >= 0 || (!options.through.empty() && !options.through[0].empty()));
        const auto launch = bundle.launch({}, options);
        if (options.executable_fd >= 0) close(options.executable_fd);
        EXPECT_EQ(launch.out, NO_DIRECTORY_SWITCH);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 255);
        EXPECT_EQ(bundle.files(), INSTALLED);
    }
}

// Where the path that started the launcher names a launcher still, that path gives the bundle.
TEST(Launch, WhereItsPathStillNamesALauncherItFindsItsBundle) {
    const struct {
        const char* name;
        std::function<int(const Bundle&)> start;  // an open launcher to execute
    } cases[] = {
        {"a path that really ends in the words the kernel appends to a removed file's",
         [](auto& b) {
             const std::filesystem::path odd = b.executable().string() + " (deleted)";
             std::filesystem::rename(b.executable(), odd);
             return open(odd.c_str(), O_RDONLY | O_CLOEXEC);
         }},
        {"replaced by its update after it was started, before its main",
         [](auto& b) { return launcher_replaced(b, std::filesystem::perms(0755)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installed bundle;
        LaunchOptions options;
        options.executable_fd = c.start(bundle);
        ASSERT_GE(options.executable_fd, 0);
        const auto launch = bundle.launch({}, options);
        close(options.executable_fd);
        EXPECT_EQ(launch.out, GAME_RAN);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 0);
    }
}

// The game kills the process: the probe's own lines, still in the stream's buffer, are
// lost unless a message of the launcher flushed them, and each message must be out already.
TEST(Launch, EveryMessageIsFlushedAtOnce) {
    const struct {
        const char* name;
        bool unconfirmed;
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {"the record message", false, {"--kill"}, NO_RECORD},
        {"show_message", true, {"--show", "from the game", "--kill"},
         NO_RECORD + WARNING + "game: started\nVexlar Error: from the game\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.install("probe", ZERO);
        if (c.unconfirmed) bundle.write("inital_run", "");
        const auto launch = bundle.launch(c.args);
        EXPECT_EQ(launch.out, c.out);
        EXPECT_EQ(launch.status, 128 + SIGKILL);
    }
}

TEST(Launch, EntryResultIsNotTheExitStatus) {
    for (const char* result : {"0", "7", "-1", "255"}) {
        Installed bundle;
        const auto launch = bundle.launch({"--return", result});
        EXPECT_EQ(launch.out, std::string("game: started\ngame: returning ") + result + "\n");
        EXPECT_EQ(launch.status, 0) << result;
    }
}

TEST(Launch, GameGetsTheCommandLineAndTheResourcesDirectory) {
    Installed bundle;
    const std::string odd = "\xff\x80 \t\xc3\xa9";
    const auto launch = bundle.launch({"--cwd", "--args", "", "two words", odd});
    const std::string exe = bundle.executable().string();
    EXPECT_EQ(launch.out, "game: started\n"
                          "game: cwd=" + bundle.resources().string() + "\n"
                          "game: argc=6\n"
                          "game: argv[0]=" + exe + "\n"
                          "game: argv[1]=--cwd\n"
                          "game: argv[2]=--args\n"
                          "game: argv[3]=\n"
                          "game: argv[4]=two words\n"
                          "game: argv[5]=" + odd + "\n"
                          "game: returning 0\n");
    EXPECT_EQ(launch.status, 0);
}

// glibc on i386 hands a program that does not export _IO_stdin_used the stdio of glibc 2.0, on which
// wide output fails; the export list must not hide that start-up symbol.
TEST(Launch, GameGetsTheCurrentStandardStreams) {
    Installed bundle;
    const auto launch = bundle.launch({"--wide-stderr"});
    EXPECT_EQ(launch.out, "game: started\ngame: fwide(stderr)=1\ngame: returning 0\n");
    EXPECT_EQ(launch.err, "");
    EXPECT_EQ(launch.status, 0);
}

TEST(VersionRecord, SelectsTheComponentDirectory) {
    const struct {
        const char* name;
        const char* record;  // nullptr: no record at all
        std::string directory_version;
        std::string message;
    } cases[] = {
        {"plain", "1.0", "1.0", ""},
        {"final newline", "1.0\n", "1.0", ""},
        {"leading white space", " \t\r\n\v\f1.0", "1.0", ""},
        {"two tokens", "1.0 2.0\n", "1.0", ""},
        {"empty", "", "", ""},
        {"white space only", " \n\t", "", ""},
        {"bytes above 0x7f", "v\xc3\xa9\xff", "v\xc3\xa9\xff", ""},
        {"missing", nullptr, ZERO, NO_RECORD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.install("probe", c.directory_version);
        if (c.record) bundle.write("version-binary.txt", c.record);
        const auto launch = bundle.launch();
        EXPECT_EQ(launch.out, c.message + GAME_RAN);
        EXPECT_EQ(launch.status, 0);
    }
}

TEST(VersionRecord, UnreadableRecordFallsBackToVersionZero) {
    Bundle bundle;
    bundle.install("probe", ZERO);
    bundle.write("version-binary.txt", "1.0");
    chmod((bundle.resources() / "version-binary.txt").c_str(), 0);
    const auto launch = bundle.launch({}, unprivileged());
    EXPECT_EQ(launch.out, NO_RECORD + GAME_RAN);
    EXPECT_EQ(launch.status, 0);
}

}  // namespace
