// The operations the launcher exports, called by a loaded game library and checked across launches.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "expected.h"
#include "runner.h"

namespace {

using namespace vexlar_test;

// The probe installed as 1.0 and recorded as current, after its first launch.
struct Launched : Bundle {
    Launched() {
        install("probe", "1.0");
        write("version-binary.txt", "1.0");
        write("inital_run", "");
        write("startup", "");
    }
    // The probe's own lines for one launch, between its start and its return.
    std::string game(const std::vector<std::string>& commands, const LaunchOptions& options = {}) const {
        const auto launch = this->launch(commands, options);
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(launch.status, 0);
        const std::string start = "game: started\n", end = "game: returning 0\n";
        const auto from = launch.out.find(start);
        if (from == std::string::npos || launch.out.size() < end.size() ||
            launch.out.compare(launch.out.size() - end.size(), end.size(), end) != 0)
            return "launch printed: " + launch.out;
        return launch.out.substr(0, from) + launch.out.substr(from + start.size(),
                                                              launch.out.size() - from - start.size() - end.size());
    }
};

TEST(ExportedNames, BindUnderImmediateBindingAndAnswer) {
    Launched bundle;
    EXPECT_EQ(bundle.game({"--constants", "--directory", "binary", "1.0", "--directory", "", "", "--markers",
                           "--chdir", "/", "--set-cwd", "--read", "binary", "--confirm", "--confirm"}),
              "game: binary " + ZERO + "\n"
              "game: directory cmp-binary-1.0\n"
              "game: directory cmp--\n"
              "game: initial_run=true startup=false\n"
              "game: set_interactive_cwd true\n"
              "game: read binary=1.0\n");
    EXPECT_EQ(bundle.read("startup"), "");
}

TEST(ExportedNames, ShowMessageWritesTheTextBehindThePrefix) {
    Launched bundle;
    EXPECT_EQ(bundle.game({"--show", "", "--show", "two\nlines", "--show", "x"}),
              "Vexlar Error: \nVexlar Error: two\nlines\nVexlar Error: x\n");
}

TEST(RecordedVersion, IsWhatTheNextLaunchStarts) {
    Launched bundle;
    bundle.install("probe", "2.0");
    EXPECT_EQ(bundle.game({"--write", "binary", "2.0", "--read", "binary", "--confirm"}),
              "game: write binary=2.0 true\ngame: read binary=2.0\n");
    EXPECT_EQ(bundle.read("version-binary.txt"), "2.0");
    std::filesystem::remove_all(bundle.resources() / "cmp-binary-1.0");
    EXPECT_EQ(bundle.game({"--clear", "binary"}), "");
    bundle.install("probe", ZERO);
    EXPECT_EQ(bundle.game({"--clear", "binary"}), NO_RECORD + WARNING);
}

TEST(RecordedVersion, WritingAndReadingBack) {
    const struct {
        const char* name;
        std::string component, version;
        bool written;
        std::string read_back;
    } cases[] = {
        {"shorter than before", "binary", "1.2", true, "1.2"},
        {"empty", "binary", "", true, ""},
        {"white space inside", "binary", "new version", true, "new"},
        {"other component", "tools", "9", true, "9"},
        {"missing subdirectory", "no/such", "1", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        bundle.write("version-binary.txt", "1.0.0-much-longer");
        bundle.install("probe", "1.0.0-much-longer");
        const std::string record = "version-" + c.component + ".txt";
        const std::string wrote = std::string("game: write ") + c.component + "=" + c.version + " " +
                                  (c.written ? "true" : "false") + "\n";
        if (c.written) {
            EXPECT_EQ(bundle.game({"--write", c.component, c.version, "--read", c.component}),
                      wrote + "game: read " + c.component + "=" + c.read_back + "\n");
            EXPECT_EQ(bundle.read(record), c.version);  // exactly its bytes, no newline
        } else {
            EXPECT_EQ(bundle.game({"--write", c.component, c.version}), wrote);
            EXPECT_FALSE(bundle.has(record));
        }
    }
}

TEST(RecordedVersion, FailedWriteKeepsTheInstalledRecord) {
    const std::string big(100, 'v');
    Launched bundle;
    std::filesystem::create_directory(bundle.resources() / "version-directory.txt");
    const Files before = bundle.files();

    EXPECT_EQ(bundle.game({"--write", "directory", "1", "--confirm"}), "game: write directory=1 false\n");

    LaunchOptions no_room;
    no_room.file_size_limit = 64;
    EXPECT_EQ(bundle.game({"--write", "binary", big, "--confirm"}, no_room), "game: write binary=" + big + " false\n");

    EXPECT_EQ(bundle.read("version-binary.txt"), "1.0");
    EXPECT_EQ(bundle.files(), before);  // no temporary file left behind
}

TEST(RecordedVersion, WriteRefusedWhereTheUserMayNotWrite) {
    const struct {
        const char* name;
        const char* read_only;
    } cases[] = {{"Resources", "."}, {"the record", "version-binary.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        chmod((bundle.resources() / c.read_only).c_str(), 0555);
        EXPECT_EQ(bundle.game({"--write", "binary", "2.0"}, unprivileged()), "game: write binary=2.0 false\n");
        EXPECT_EQ(bundle.read("version-binary.txt"), "1.0");
    }
}

TEST(RecordedVersion, ClearingWhatIsNotThereDoesNothing) {
    Launched bundle;
    const Files before = bundle.files();
    EXPECT_EQ(bundle.game({"--clear", "tools", "--clear", "no/such", "--confirm"}), "");
    EXPECT_EQ(bundle.files(), before);
}

TEST(RunLibraryMain, FromLoadedCode) {
    const std::string probe = "cmp-binary-1.0/game_library.dylib";
    const struct {
        const char* name;
        std::vector<std::string> run;  // path, add extension, entry, nested return
        std::string out;
    } cases[] = {
        {"extension added even when present", {"cmp-binary-1.0/nested.dylib", "1", "library_main", "-3"},
         "game: started\ngame: returning -3\ngame: run true result=-3 error=untouched\n"},
        {"path as given", {probe, "0", "library_main", "7"},
         "game: started\ngame: returning 7\ngame: run true result=7 error=untouched\n"},
        {"no extension added", {"cmp-binary-1.0/nested.dylib", "0", "library_main", "0"},
         "game: run false result=-12345 error=Could not load library: cmp-binary-1.0/nested.dylib: cannot open "
         "shared object file: No such file or directory.\n"},
        {"no such entry", {probe, "0", "no_such_entry", "0"},
         "game: run false result=-12345 error=Could not find function: " + probe +
             ": undefined symbol: no_such_entry.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        std::filesystem::copy_file(vexlar_test::fixture("probe"),
                                   bundle.resources() / "cmp-binary-1.0/nested.dylib.dylib");
        std::vector<std::string> commands{"--run"};
        commands.insert(commands.end(), c.run.begin(), c.run.end());
        EXPECT_EQ(bundle.game(commands), c.out);
    }
}

}  // namespace
