// What the benchmarks share: the machine they ran on, their counts, and a scratch directory of their own.
#ifndef VEXLAR_BENCH_MACHINE_H
#define VEXLAR_BENCH_MACHINE_H

#include <sys/utsname.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace bench {

// Cores, CPU model, system and date, for the line above each table of figures.
inline std::string machine() {
    std::string model = "unknown";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    utsname system{};
    uname(&system);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    return std::to_string(std::thread::hardware_concurrency()) + " cores, " + model + ", " + system.sysname + " " +
           system.release + ", " + date;
}

inline int parse_count(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end || value < 1 || value > 10000000) throw std::invalid_argument(std::string("bad count: ") + text);
    return static_cast<int>(value);
}

// A new directory below the system's temporary one; its name starts with prefix.
inline std::filesystem::path temporary_root(const std::string& prefix) {
    std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed for " + name);
    return name;
}

}  // namespace bench

#endif
