// What the launcher and the probe fixture print, and the files of an installed bundle, shared by the suites.
#ifndef VEXLAR_TESTS_EXPECTED_H
#define VEXLAR_TESTS_EXPECTED_H

#include <set>
#include <string>

#include "runner.h"

namespace vexlar_test {

using Files = std::set<std::string>;

inline const std::string ZERO = "00000000000000000000000000000000";
inline const std::string WARNING =
    "Vexlar Error: The game has previously not started up correctly.\n"
    "If this problem persists, please install the latest version.\n";
inline const std::string NO_RECORD = "Cannot open local version file: version-binary.txt.\n";
inline const std::string BAD_RECORD = "Bad local version file: version-binary.txt.\n";
// The probe's lines for a launch that gives it no commands.
inline const std::string GAME_RAN = "game: started\ngame: returning 0\n";
// The probe installed as version 1.0 and recorded as current.
inline const Files INSTALLED = {"cmp-binary-1.0/", "cmp-binary-1.0/game_library.dylib", "version-binary.txt"};

inline Files with(Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
}

inline LaunchOptions unprivileged() {
    LaunchOptions options;
    options.unprivileged = true;
    return options;
}

}  // namespace vexlar_test

#endif
