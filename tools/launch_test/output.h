// What a launch printed, read back from its file a screenful at a time, however much it printed.
#ifndef VEXLAR_LAUNCH_TEST_OUTPUT_H
#define VEXLAR_LAUNCH_TEST_OUTPUT_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace launch_test {

struct Printed {
    std::filesystem::path file;
    std::uintmax_t bytes = 0;
    std::string head;  // the first bytes, where the launcher's messages before the game stand
    std::string tail;  // the last bytes, where the launcher's error after the game stands
    bool tail_is_all() const { return tail.size() == bytes; }
};

Printed read_printed(const std::filesystem::path& file);

// The whole output when it is short; otherwise its first and last lines around the count of those left out.
std::string excerpt(const std::filesystem::path& file);

}  // namespace launch_test

#endif
