// The launcher against half-written records, odd marker files, huge command lines, parallel launches and
// a Resources directory it may not write to: each case says what the launch must still do.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "expected.h"
#include "runner.h"

namespace {

namespace fs = std::filesystem;
using namespace vexlar_test;

std::string repeat(const std::string& unit, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() < bytes) text += unit;
    return text;
}

// Every byte from `first` to `last` that is neither white space nor a path separator.
std::string token_bytes(int first, int last) {
    std::string token;
    for (int byte = first; byte <= last; ++byte)
        if (byte != 0 && std::string(" \t\n\v\f\r/").find(static_cast<char>(byte)) == std::string::npos)
            token += static_cast<char>(byte);
    return token;
}

std::string load_failure(const std::string& library, const std::string& reason) {
    return "Vexlar Error: Could not load library: " + library + ": " + reason + ".\n";
}

// A directory opens for reading, but the read then fails: the stream's bad state, so "Bad local version file",
// whichever standard library the launcher is built with.
TEST(BadRecord, EachShapeYieldsItsFirstTokenOrVersionZero) {
    const std::string SPACE = repeat(" \t\r\n\v\f", 24 << 20);
    const std::string LONGEST = std::string(255 - std::string("cmp-binary-").size(), 'v');
    const std::string HUGE_TOKEN = std::string(4 << 20, 'v');
    const auto record = [](const std::string& bytes) {
        return [bytes](const Bundle& b) { b.write("version-binary.txt", bytes); };
    };
    const struct {
        const char* name;
        std::function<void(const Bundle&)> place;  // puts something where version-binary.txt belongs
        std::optional<std::string> installed;      // the version the probe is installed as, or none
        std::string out;
        int status;
    } cases[] = {
        {"megabytes of white space, then the token", record(SPACE + "1.0\n"), "1.0", GAME_RAN, 0},
        {"megabytes of white space alone", record(SPACE), "", GAME_RAN, 0},
        {"the token, then megabytes that are ignored", record("1.0\n" + std::string(24 << 20, 'x')), "1.0", GAME_RAN,
         0},
        {"a token as long as a directory name may be", record(LONGEST), LONGEST, GAME_RAN, 0},
        {"a token of megabytes, read whole", record(HUGE_TOKEN + " 1.0"), std::nullopt,
         load_failure("cmp-binary-" + HUGE_TOKEN + "/game_library.dylib",
                      "cannot open shared object file: File name too long"),
         255},
        {"control bytes and 0x7f belong to the token", record("\n" + token_bytes(0x01, 0x7f) + "\n"),
         token_bytes(0x01, 0x7f), GAME_RAN, 0},
        {"bytes 0x80 to 0xff belong to the token", record(token_bytes(0x80, 0xff) + " x"), token_bytes(0x80, 0xff),
         GAME_RAN, 0},
        {"an empty directory in its place", [](auto& b) { fs::create_directory(b.resources() / "version-binary.txt"); },
         ZERO, BAD_RECORD + GAME_RAN, 0},
        {"a directory with a record inside in its place",
         [](auto& b) {
             fs::create_directory(b.resources() / "version-binary.txt");
             b.write("version-binary.txt/version-binary.txt", "1.0");
         },
         ZERO, BAD_RECORD + GAME_RAN, 0},
        // Reading the launcher's own memory at offset 0, which no mapping covers, fails with EIO.
        {"a link to a file whose reads fail",
         [](auto& b) { fs::create_symlink("/proc/self/mem", b.resources() / "version-binary.txt"); }, ZERO,
         BAD_RECORD + GAME_RAN, 0},
        {"a dangling symbolic link in its place",
         [](auto& b) { fs::create_symlink("gone.txt", b.resources() / "version-binary.txt"); }, ZERO,
         NO_RECORD + GAME_RAN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        if (c.installed) bundle.install("probe", *c.installed);
        c.place(bundle);
        const Launch launch = bundle.launch();
        EXPECT_TRUE(launch.out == c.out) << launch.out.substr(0, 300);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, c.status);
    }
}

// No file name can hold a zero byte. The loader, given the path only up to it, would load a file that the
// path does not name, or search the system's library directories when no slash comes before it.
TEST(BadRecord, ZeroByteInTheTokenLoadsNothing) {
    const struct {
        const char* name;
        std::string record;
        const char* decoy;  // a library where the path up to its zero byte points, or none
    } cases[] = {
        {"inside the token", std::string("1.0/game\0x", 10), "cmp-binary-1.0/game"},
        {"the token is a zero byte", std::string("\0 1.0", 5), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.install("probe", "1.0");
        bundle.write("version-binary.txt", c.record);
        if (c.decoy) fs::copy_file(vexlar_test::fixture("probe"), bundle.resources() / c.decoy);
        const Launch launch = bundle.launch();
        EXPECT_EQ(launch.out, "Vexlar Error: Could not load library: the library path holds a zero byte.\n");
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 255);
    }
}

// A marker is present when stat succeeds on its name: any directory counts, a dangling link does not.
TEST(BadMarker, DirectoriesAndDanglingLinks) {
    const struct {
        const char* name;
        std::function<void(const Bundle&)> place;
        std::string first, second;  // output of two launches in a row
        Files after;                // below Resources, beside INSTALLED, after both
    } cases[] = {
        {"inital_run is an empty directory", [](auto& b) { fs::create_directory(b.resources() / "inital_run"); },
         WARNING + GAME_RAN, WARNING + GAME_RAN, {"inital_run/"}},
        {"inital_run is a directory with files",
         [](auto& b) {
             fs::create_directory(b.resources() / "inital_run");
             b.write("inital_run/kept", "x");
         },
         WARNING + GAME_RAN, WARNING + GAME_RAN, {"inital_run/", "inital_run/kept"}},
        {"startup is an empty directory, which its removal takes away",
         [](auto& b) {
             b.write("inital_run", "");
             fs::create_directory(b.resources() / "startup");
         },
         GAME_RAN, WARNING + GAME_RAN, {"inital_run"}},
        {"startup is a directory with files, which stays and keeps confirming",
         [](auto& b) {
             b.write("inital_run", "");
             fs::create_directory(b.resources() / "startup");
             b.write("startup/kept", "x");
         },
         GAME_RAN, GAME_RAN, {"inital_run", "startup/", "startup/kept"}},
        {"inital_run links to a missing file, which marking the first run creates",
         [](auto& b) { fs::create_symlink("gone", b.resources() / "inital_run"); }, GAME_RAN, WARNING + GAME_RAN,
         {"inital_run", "gone"}},
        {"inital_run links into a missing directory, so every launch is a first one",
         [](auto& b) { fs::create_symlink("nowhere/gone", b.resources() / "inital_run"); }, GAME_RAN, GAME_RAN,
         {"inital_run"}},
        {"startup links to a missing file",
         [](auto& b) {
             b.write("inital_run", "");
             fs::create_symlink("gone", b.resources() / "startup");
         },
         WARNING + GAME_RAN, WARNING + GAME_RAN, {"inital_run", "startup"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.install("probe", "1.0");
        bundle.write("version-binary.txt", "1.0");
        c.place(bundle);
        for (const std::string* expected : {&c.first, &c.second}) {
            const Launch launch = bundle.launch();
            EXPECT_EQ(launch.out, *expected);
            EXPECT_EQ(launch.err, "");
            EXPECT_EQ(launch.status, 0);
        }
        EXPECT_EQ(bundle.files(), with(INSTALLED, c.after));
        if (bundle.has("gone")) {
            EXPECT_EQ(bundle.read("gone"), "");
        }
    }
}

TEST(CommandLine, LongVectorsWithOddBytesReachTheGameUnchanged) {
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(i % 7 ? std::string(1 + i % 13, static_cast<char>(1 + i % 255)) : "");
    std::string every_byte;
    for (int byte = 1; byte <= 255; ++byte) every_byte += static_cast<char>(byte);
    // The kernel takes one argument of at most 128 KiB, its zero byte included.
    const std::string longest = repeat(every_byte, (128 << 10) - 1).substr(0, (128 << 10) - 1);
    const std::vector<std::string> vectors[] = {many, {every_byte, "", longest, "\xff"}};
    for (const auto& words : vectors) {
        Bundle bundle;
        bundle.install("probe", "1.0");
        bundle.write("version-binary.txt", "1.0");
        std::vector<std::string> args{"--args"};
        args.insert(args.end(), words.begin(), words.end());
        std::string expected = "game: started\ngame: argc=" + std::to_string(args.size() + 1) + "\n";
        expected += "game: argv[0]=" + bundle.executable().string() + "\n";
        for (std::size_t i = 0; i < args.size(); ++i)
            expected += "game: argv[" + std::to_string(i + 1) + "]=" + args[i] + "\n";
        const Launch launch = bundle.launch(args);
        EXPECT_TRUE(launch.out == expected + "game: returning 0\n") << "argc " << args.size() + 1;
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 0);
    }
}

// Nothing keeps simultaneous launches apart: each may or may not see the others' markers, so each may or
// may not warn, but every one starts the game, and the recorded version is never seen half-written.
TEST(Load, ManyLaunchesOfOneBundleAtOnce) {
    Bundle bundle;
    bundle.install("probe", "1.0");
    bundle.write("version-binary.txt", "1.0");
    const struct {
        std::vector<std::string> args;
        std::string game;
    } kinds[] = {
        {{}, GAME_RAN},
        {{"--confirm"}, GAME_RAN},
        {{"--write", "binary", "1.0", "--confirm"}, "game: started\ngame: write binary=1.0 true\ngame: returning 0\n"},
    };
    constexpr int ROUNDS = 4, AT_ONCE = 16;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<Launch> launches(AT_ONCE);
        std::vector<std::thread> threads;
        for (int i = 0; i < AT_ONCE; ++i)
            threads.emplace_back([&, i] { launches[i] = bundle.launch(kinds[i % 3].args); });
        for (auto& thread : threads) thread.join();
        for (int i = 0; i < AT_ONCE; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + ", launch " + std::to_string(i));
            const std::string& game = kinds[i % 3].game;
            EXPECT_TRUE(launches[i].out == game || launches[i].out == WARNING + game) << launches[i].out;
            EXPECT_EQ(launches[i].err, "");
            EXPECT_EQ(launches[i].status, 0);
        }
    }
    const Files files = bundle.files();
    EXPECT_TRUE(files == with(INSTALLED, {"inital_run"}) || files == with(INSTALLED, {"inital_run", "startup"}));
    EXPECT_EQ(bundle.read("version-binary.txt"), "1.0");
}

// Root ignores permissions, so the launcher runs as an unprivileged user; the first row fails if it did not.
TEST(ReadOnlyResources, TheGameStartsAndNothingIsReported) {
    const struct {
        const char* name;
        Files markers;  // before and after: nothing can be created or removed
        std::string out;
    } cases[] = {
        {"never run: inital_run cannot be created", {}, GAME_RAN},
        {"confirmed: startup cannot be removed", {"inital_run", "startup"}, GAME_RAN},
        {"unconfirmed", {"inital_run"}, WARNING + GAME_RAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bundle bundle;
        bundle.install("probe", "1.0");
        bundle.write("version-binary.txt", "1.0");
        for (const auto& marker : c.markers) bundle.write(marker, "");
        fs::permissions(bundle.resources(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // The game's confirmation fails as silently as the launcher's own marker changes.
        const Launch launch = bundle.launch({"--confirm"}, unprivileged());
        EXPECT_EQ(launch.out, c.out);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 0);
        EXPECT_EQ(bundle.files(), with(INSTALLED, c.markers));
    }
}

}  // namespace
