// The operations the launcher exports, called by a loaded game library and checked across launches.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <set>
#include <string>
#include <thread>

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

// The launcher's messages are their texts alone: neither a newline inside nor a fill and a width that the
// game left on the stream changes them, and that width is still the game's for its own next output.
TEST(ExportedNames, MessagesShowTheirTextsUnchanged) {
    const std::string padding(40 - std::string("game: read ").size(), '*');
    const struct {
        const char* name;
        std::vector<std::string> commands;
        std::string out;
    } cases[] = {
        {"behind the prefix", {"--show", "", "--show", "two\nlines", "--show", "x"},
         "Vexlar Error: \nVexlar Error: two\nlines\nVexlar Error: x\n"},
        {"a fill and a width pending", {"--pad", "--read", "tools", "--pad", "--show", "x", "--read", "directory"},
         "Cannot open local version file: version-tools.txt.\n" + padding + "game: read tools=" + ZERO + "\n" +
             "Vexlar Error: x\n"
             "Bad local version file: version-directory.txt.\n" +
             padding + "game: read directory=" + ZERO + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        std::filesystem::create_directory(bundle.resources() / "version-directory.txt");
        EXPECT_EQ(bundle.game(c.commands), c.out);
    }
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
        {"a record name as long as a file name may be", std::string(255 - 12, 'c'), "9", true, "9"},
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

struct stat status_of(const Bundle& bundle, const std::string& relative) {
    struct stat status {};
    lstat((bundle.resources() / relative).c_str(), &status);
    return status;
}

mode_t mode_of(const Bundle& bundle, const std::string& relative) {
    return status_of(bundle, relative).st_mode & 07777;
}

uid_t owner_of(const Bundle& bundle, const std::string& relative) { return status_of(bundle, relative).st_uid; }

LaunchOptions with_umask(int mask) {
    LaunchOptions options;
    options.umask = mask;
    return options;
}

// An unprivileged user who owns nothing in the bundle: the test gives each file its owner.
LaunchOptions guest() {
    LaunchOptions options = unprivileged();
    options.keep_owners = true;
    return options;
}

constexpr uid_t NOBODY = 65534;

// A POSIX ACL as the kernel stores it in system.posix_acl_access or _default: a version, then (tag,
// permissions, id) entries in order of tag, little-endian, as on the machines this suite runs on.
std::string posix_acl(std::initializer_list<std::uint16_t> owner_nobody_group_mask_other) {
    const std::uint16_t tags[] = {0x01, 0x02, 0x04, 0x10, 0x20};
    std::string value("\x02\0\0\0", 4);
    std::size_t at = 0;
    for (const std::uint16_t permissions : owner_nobody_group_mask_other) {
        const std::uint32_t id = tags[at] == 0x02 ? NOBODY : 0xffffffffu;
        value.append(reinterpret_cast<const char*>(&tags[at++]), 2);
        value.append(reinterpret_cast<const char*>(&permissions), 2);
        value.append(reinterpret_cast<const char*>(&id), 4);
    }
    return value;
}

std::string attribute(const Bundle& bundle, const std::string& relative, const char* name) {
    char value[256];
    const ssize_t size = lgetxattr((bundle.resources() / relative).c_str(), name, value, sizeof value);
    return size < 0 ? "none" : std::string(value, static_cast<std::size_t>(size));
}

// Why a row cannot run here, or nullptr where it can.
using Needs = const char* (*)();
const char* nothing() { return nullptr; }
const char* root() { return running_as_root() ? nullptr : "needs root"; }

// Whether the file system of the bundles takes this attribute.
bool takes_attribute(const char* name, const std::string& value) {
    const Bundle probe;
    return setxattr(probe.resources().c_str(), name, value.data(), value.size(), 0) == 0;
}

const char* user_attributes() {
    return takes_attribute("user.vexlar", "x") ? nullptr : "the file system refuses user.* attributes";
}

const char* acls() {
    return takes_attribute("system.posix_acl_access", posix_acl({7, 5, 5, 5, 5})) ? nullptr
                                                                                   : "the file system refuses ACLs";
}

const char* root_and_acls() { return running_as_root() ? acls() : "needs root"; }

// Bind mounts are made in a mount namespace of this test process's own, so that none outlives it.
const char* bind_mounts() {
    static const char* const reason = [] {
        if (!running_as_root()) return "needs root";
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "no mount namespace of its own";
        return static_cast<const char*>(nullptr);
    }();
    return reason;
}

// A replaced record must still be what it was: its mode, its owner, its ACL, its attributes and its links; a
// directory that forbids a new file must not stop the update of a record that may be written; and a record
// that a rename cannot replace is written in place.
TEST(RecordedVersion, ReplacingKeepsWhatTheRecordWas) {
    namespace fs = std::filesystem;
    const auto path = [](const Launched& b, const char* name) { return (b.resources() / name).string(); };
    const struct {
        const char* name;
        Needs needs;
        std::function<void(const Launched&)> arrange;
        LaunchOptions writer;
        std::function<void(const Launched&)> check;
    } cases[] = {
        {"its mode, under a strict umask", nothing,
         [&](auto& b) { chmod(path(b, "version-binary.txt").c_str(), 0644); }, with_umask(077),
         [](auto& b) { EXPECT_EQ(mode_of(b, "version-binary.txt"), 0644u); }},
        {"a new record takes the umask's mode", nothing,
         [&](auto& b) {
             fs::remove(path(b, "version-binary.txt"));
             b.install("probe", ZERO);
         },
         with_umask(027), [](auto& b) { EXPECT_EQ(mode_of(b, "version-binary.txt"), 0640u); }},
        {"another user's record written by root stays theirs, and theirs to write", root,
         [&](auto& b) { lchown(path(b, "version-binary.txt").c_str(), NOBODY, NOBODY); }, {},
         [](auto& b) {
             EXPECT_EQ(owner_of(b, "version-binary.txt"), NOBODY);
             EXPECT_EQ(b.game({"--write", "binary", "2.0", "--confirm"}, guest()), "game: write binary=2.0 true\n");
         }},
        {"a symbolic link, written through", nothing,
         [&](auto& b) {
             fs::rename(path(b, "version-binary.txt"), path(b, "real.txt"));
             fs::create_symlink("real.txt", path(b, "version-binary.txt"));
         },
         {},
         [&](auto& b) {
             EXPECT_TRUE(fs::is_symlink(path(b, "version-binary.txt")));
             EXPECT_EQ(b.read("real.txt"), "2.0");
         }},
        {"a second hard link", nothing,
         [&](auto& b) { fs::create_hard_link(path(b, "version-binary.txt"), path(b, "other.txt")); }, {},
         [&](auto& b) {
             EXPECT_EQ(fs::hard_link_count(path(b, "version-binary.txt")), 2u);
             EXPECT_EQ(b.read("other.txt"), "2.0");
         }},
        {"a writable record in a directory the user may not write to", nothing,
         [&](auto& b) { chmod(b.resources().c_str(), 0555); }, unprivileged(), [](auto&) {}},
        {"someone else's open record in a sticky directory", root,
         [&](auto& b) {
             chmod(b.resources().c_str(), 01777);
             chmod(path(b, "version-binary.txt").c_str(), 0666);
         },
         guest(),
         [](auto& b) {
             EXPECT_EQ(owner_of(b, "version-binary.txt"), 0u);
             EXPECT_EQ(mode_of(b, "version-binary.txt"), 0666u);
         }},
        {"root's record with an ACL entry that lets nobody read it", root_and_acls,
         [&](auto& b) {
             const std::string acl = posix_acl({6, 4, 4, 4, 0});
             setxattr(path(b, "version-binary.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0);
         },
         {},
         [](auto& b) {
             EXPECT_EQ(attribute(b, "version-binary.txt", "system.posix_acl_access"), posix_acl({6, 4, 4, 4, 0}));
             EXPECT_EQ(mode_of(b, "version-binary.txt"), 0640u);
             EXPECT_EQ(b.launch({}, guest()).out, GAME_RAN);  // nobody still reads it
         }},
        {"an extended attribute", user_attributes,
         [&](auto& b) { setxattr(path(b, "version-binary.txt").c_str(), "user.origin", "installer", 9, 0); }, {},
         [](auto& b) { EXPECT_EQ(attribute(b, "version-binary.txt", "user.origin"), "installer"); }},
        {"no ACL where the record had none, in a directory whose default ACL new files inherit", acls,
         [&](auto& b) {
             const std::string acl = posix_acl({7, 6, 5, 7, 5});
             setxattr(b.resources().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0);
             chmod(path(b, "version-binary.txt").c_str(), 0644);
         },
         {},
         [](auto& b) {
             EXPECT_EQ(attribute(b, "version-binary.txt", "system.posix_acl_access"), "none");
             EXPECT_EQ(mode_of(b, "version-binary.txt"), 0644u);
         }},
        {"a file bind-mounted over the record, which no rename may replace", bind_mounts,
         [&](auto& b) {
             b.write("mounted.txt", "1.0");
             ASSERT_EQ(mount(path(b, "mounted.txt").c_str(), path(b, "version-binary.txt").c_str(), nullptr,
                             MS_BIND, nullptr), 0);
         },
         {},
         [&](auto& b) {
             EXPECT_EQ(b.read("mounted.txt"), "2.0");
             EXPECT_EQ(umount2(path(b, "version-binary.txt").c_str(), MNT_DETACH), 0);
             EXPECT_EQ(b.read("version-binary.txt"), "1.0");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (const char* reason = c.needs()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << reason << std::endl;
            continue;
        }
        Launched bundle;
        bundle.install("probe", "2.0");
        c.arrange(bundle);
        const std::string message = bundle.has("version-binary.txt") ? "" : NO_RECORD;
        Files expected = bundle.files();
        expected.insert("version-binary.txt");
        EXPECT_EQ(bundle.game({"--write", "binary", "2.0", "--confirm"}, c.writer),
                  message + "game: write binary=2.0 true\n");
        EXPECT_EQ(bundle.read("version-binary.txt"), "2.0");
        EXPECT_EQ(bundle.files(), expected);  // no temporary file left behind
        c.check(bundle);
        EXPECT_EQ(bundle.launch().out, GAME_RAN);  // the next launch starts
    }
}

// A FIFO's bytes, read from before its writer opens it up to the first end of file.
std::string read_to_first_end(int fifo) {
    pollfd ready{fifo, POLLIN, 0};
    poll(&ready, 1, -1);
    std::string bytes;
    char chunk[64];
    for (ssize_t n; (n = read(fifo, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

// A record that is no regular file gets the bytes as fopen("w") gives them, from one open: a FIFO's reader
// gets them before its end of file, and a flush that the file cannot make is no failure.
TEST(RecordedVersion, ARecordThatIsNoRegularFileIsWrittenInPlace) {
    const struct {
        const char* name;
        std::function<void(const char*)> make;
        bool read;
        bool written;
    } cases[] = {
        {"a FIFO with a reader", [](auto record) { mkfifo(record, 0644); }, true, true},
        {"a FIFO no one reads, on which fopen(\"w\") would wait for good", [](auto record) { mkfifo(record, 0644); },
         false, false},
        {"a symbolic link to /dev/null", [](auto record) { symlink("/dev/null", record); }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        const std::string record = (bundle.resources() / "version-tools.txt").string();
        c.make(record.c_str());
        const Files before = bundle.files();
        std::string received;
        std::thread reader;
        const int fifo = c.read ? open(record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (c.read) {
            ASSERT_GE(fifo, 0);
            fcntl(fifo, F_SETFL, 0);
            reader = std::thread([&] { received = read_to_first_end(fifo); });
        }
        EXPECT_EQ(bundle.game({"--write", "tools", "2.0", "--confirm"}),
                  std::string("game: write tools=2.0 ") + (c.written ? "true" : "false") + "\n");
        if (c.read) {
            // An end of file for a reader that the write never reached.
            close(open(record.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            reader.join();
            close(fifo);
            EXPECT_EQ(received, "2.0");
        }
        EXPECT_EQ(bundle.files(), before);
    }
}

TEST(RecordedVersion, WriteRefusedWhereNeitherRecordNorDirectoryMayBeWritten) {
    const struct {
        const char* name;
        const char* read_only;
        bool record;
    } cases[] = {{"a read-only record", "version-binary.txt", true}, {"no record, read-only Resources", ".", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        if (!c.record) {
            std::filesystem::remove(bundle.resources() / "version-binary.txt");
            bundle.install("probe", ZERO);
        }
        chmod((bundle.resources() / c.read_only).c_str(), 0555);
        const Files before = bundle.files();
        EXPECT_EQ(bundle.game({"--write", "binary", "2.0", "--confirm"}, unprivileged()),
                  (c.record ? "" : NO_RECORD) + "game: write binary=2.0 false\n");
        EXPECT_EQ(bundle.files(), before);
        if (c.record) {
            EXPECT_EQ(bundle.read("version-binary.txt"), "1.0");
        }
    }
}

// Written in place, a record has no old copy to fall back on: the failure is all there is to report.
TEST(RecordedVersion, InPlaceWritePastTheFileSizeLimitFails) {
    Launched bundle;
    std::filesystem::create_hard_link(bundle.resources() / "version-binary.txt", bundle.resources() / "other.txt");
    LaunchOptions no_room;
    no_room.file_size_limit = 64;
    const std::string big(100, 'v');
    EXPECT_EQ(bundle.game({"--write", "binary", big, "--confirm"}, no_room), "game: write binary=" + big + " false\n");
    EXPECT_EQ(std::filesystem::hard_link_count(bundle.resources() / "other.txt"), 2u);
    EXPECT_EQ(bundle.files(), with(INSTALLED, {"inital_run", "startup", "other.txt"}));
}

// The one temporary name of version-binary.txt, whichever process writes it.
const std::string TEMPORARY = ".vexlar-094c76987d94e2d1.tmp";

// Each writer here is killed by the kernel in the middle of writing its temporary file.
TEST(RecordedVersion, WritersKilledMidWriteLeaveTheRecordWholeAndNothingThatGrows) {
    Launched bundle;
    const Files before = bundle.files();
    LaunchOptions killed;
    killed.file_size_limit = 4096;
    killed.killed_past_file_size_limit = true;
    const std::string big(100 << 10, 'v');
    for (int writer = 0; writer < 20; ++writer) {
        SCOPED_TRACE("writer " + std::to_string(writer));
        const Launch launch = bundle.launch({"--confirm", "--write", "binary", big}, killed);
        EXPECT_EQ(launch.status, 128 + SIGXFSZ);
        EXPECT_EQ(bundle.read("version-binary.txt"), "1.0");
        // Only this writer's own half-written file: it removed the one its dead predecessor left.
        ASSERT_EQ(bundle.files(), with(before, {TEMPORARY}));
        EXPECT_EQ(bundle.read(TEMPORARY).size(), killed.file_size_limit);
    }
    EXPECT_EQ(bundle.game({"--write", "binary", "1.0", "--confirm"}), "game: write binary=1.0 true\n");
    EXPECT_EQ(bundle.files(), before);
}

// A dead writer's file is removed; anything that is no writer's file makes the write go in place. The write
// looks at no other name: files under the names that earlier launchers gave their temporaries stay.
TEST(RecordedVersion, WhatLiesAtTheTemporaryName) {
    const auto at = [](const Launched& b, const std::string& name) { return (b.resources() / name).string(); };
    const struct {
        const char* name;
        std::function<void(const Launched&)> plant;
        Files left;
    } cases[] = {
        {"a dead writer's half-written file", [](auto& b) { b.write(TEMPORARY, "1.0-half"); }, {}},
        {"a symbolic link", [&](auto& b) { symlink("victim", at(b, TEMPORARY).c_str()); }, {TEMPORARY}},
        {"a FIFO", [&](auto& b) { mkfifo(at(b, TEMPORARY).c_str(), 0644); }, {TEMPORARY}},
        {"a directory", [&](auto& b) { mkdir(at(b, TEMPORARY).c_str(), 0755); }, {TEMPORARY + "/"}},
        {"earlier launchers' temporaries", [](auto& b) {
             b.write(".vexlar-1-1.tmp", "a live writer's, by its old name");
             b.write(".vexlar-999999999-1.tmp", "a dead one's");
         }, {".vexlar-1-1.tmp", ".vexlar-999999999-1.tmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        bundle.install("probe", "2.0");
        bundle.write("victim", "untouched");
        c.plant(bundle);
        EXPECT_EQ(bundle.game({"--write", "binary", "2.0", "--confirm"}), "game: write binary=2.0 true\n");
        EXPECT_EQ(bundle.read("version-binary.txt"), "2.0");
        EXPECT_EQ(bundle.read("victim"), "untouched");
        EXPECT_EQ(bundle.files(), with(with(INSTALLED, {"cmp-binary-2.0/", "cmp-binary-2.0/game_library.dylib",
                                                        "inital_run", "startup", "victim"}),
                                       c.left));
    }
}

// Whether a process is waiting for a lock on the file with this inode number, as the kernel lists it.
bool someone_waits_for(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) return true;
    return false;
}

// A live writer holds its temporary locked: the game's write waits for it rather than taking it for a
// dead one's, and writes once the live writer is done.
TEST(RecordedVersion, ALiveWritersTemporaryIsWaitedForNotRemoved) {
    namespace fs = std::filesystem;
    Launched bundle;
    const fs::path temporary = bundle.resources() / TEMPORARY;
    const int held = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    struct stat mine {};
    fstat(held, &mine);
    std::atomic<bool> written{false};
    bool waited_for = false, still_there = false;
    std::thread live_writer([&] {
        // A guard against a hang, not a measure: a write that waits is let go at the latest after a minute.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!written && !someone_waits_for(mine.st_ino) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waited_for = !written && someone_waits_for(mine.st_ino);
        struct stat named {};
        still_there = lstat(temporary.c_str(), &named) == 0 && named.st_ino == mine.st_ino;
        // Ends as a writer whose write failed ends: its file unlinked, then its lock let go.
        unlink(temporary.c_str());
        close(held);
    });
    EXPECT_EQ(bundle.game({"--write", "binary", "2.0", "--confirm"}), "game: write binary=2.0 true\n");
    written = true;
    live_writer.join();
    EXPECT_TRUE(waited_for);
    EXPECT_TRUE(still_there);
    EXPECT_EQ(bundle.read("version-binary.txt"), "2.0");
    EXPECT_EQ(bundle.files(), with(INSTALLED, {"inital_run", "startup"}));
}

// A zero byte would cut the record's name short, so that it named another file.
TEST(RecordedVersion, ComponentWithAZeroByteNamesNoFile) {
    Launched bundle;
    bundle.write("version-binary", "decoy");
    const Files before = bundle.files();
    EXPECT_EQ(bundle.game({"--write", "binary\\0x", "2.0", "--read", "binary\\0x", "--clear", "binary\\0x",
                           "--clear", "binary\\0", "--read", "binary", "--confirm"}),
              "game: write binary\\0x=2.0 false\n"
              "Cannot open local version file: version-binary\\0x.txt.\n"
              "game: read binary\\0x=" + ZERO + "\n"
              "game: read binary=1.0\n");
    EXPECT_EQ(bundle.files(), before);
    EXPECT_EQ(bundle.read("version-binary"), "decoy");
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
        {"a bare name found in the working directory", {"libc.so.6", "0", "library_main", "5"},
         "game: started\ngame: returning 5\ngame: run true result=5 error=untouched\n"},
        {"a bare name not in the working directory is the loader's to find", {"no_such.so", "0", "library_main", "0"},
         "game: run false result=-12345 error=Could not load library: no_such.so: cannot open shared object file: No "
         "such file or directory.\n"},
        {"no such entry", {probe, "0", "no_such_entry", "0"},
         "game: run false result=-12345 error=Could not find function: " + probe +
             ": undefined symbol: no_such_entry.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Launched bundle;
        std::filesystem::copy_file(vexlar_test::fixture("probe"),
                                   bundle.resources() / "cmp-binary-1.0/nested.dylib.dylib");
        // A decoy under the name of a library that every system has.
        std::filesystem::copy_file(vexlar_test::fixture("probe"), bundle.resources() / "libc.so.6");
        std::vector<std::string> commands{"--run"};
        commands.insert(commands.end(), c.run.begin(), c.run.end());
        EXPECT_EQ(bundle.game(commands), c.out);
    }
}

}  // namespace
