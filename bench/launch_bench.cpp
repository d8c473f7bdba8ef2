// Launch benchmark: the launcher against the floor of its system calls, each run from a bundle of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "machine.h"

namespace fs = std::filesystem;

namespace {

// Compares launch programs by forking and executing each one and taking wall time and peak memory
// around wait4. main builds one bundle per program under a temporary root, checks that each
// launches quietly, then hands every case to measure, which rewrites the records, warms up,
// interleaves the timed runs and reduces them to medians. When valgrind is found, one extra run
// per program and case counts instructions. Failures inside main's try block arrive as exceptions,
// set status 1 and still let the root be removed.
struct Run {
    double seconds;
    long peak_kib;
};

struct Case {
    std::string name;
    std::size_t record_bytes;  // the version token "1.0" comes last, after white space
    std::size_t argument_count;  // the program name included
    int pairs;
};

struct Program {
    std::string label;
    fs::path executable;  // inside its own bundle
    fs::path resources;
};

// Call it directly after the failing system call, since errno is read here and a call in between
// could replace it.
[[noreturn]] void die(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

Program make_bundle(const fs::path& root, const std::string& name, const fs::path& executable, const fs::path& game) {
    const fs::path contents = root / (name + ".app") / "Contents";
    fs::create_directories(contents / "MacOS");
    fs::create_directories(contents / "Resources" / "cmp-binary-1.0");
    // A copy, not a link: /proc/self/exe names the link's target, which lies outside the bundle.
    fs::copy_file(executable, contents / "MacOS" / name);
    fs::copy_file(game, contents / "Resources" / "cmp-binary-1.0" / "game_library.dylib");
    // The steady state of a healthy game: launched before, and its last start confirmed.
    std::ofstream(contents / "Resources" / "inital_run");
    std::ofstream(contents / "Resources" / "startup");
    return {name, contents / "MacOS" / name, contents / "Resources"};
}

void write_record(const fs::path& resources, std::size_t bytes) {
    const std::string token = "1.0";
    std::ofstream record(resources / "version-binary.txt", std::ios::binary | std::ios::trunc);
    // 1024 bytes leave 1021 of padding: fifteen 64-byte lines, then 61 spaces, then the token.
    // Writing line by line avoids building a 64 MiB record in memory, and a size below 3 still
    // yields the whole token.
    std::size_t padding = bytes > token.size() ? bytes - token.size() : 0;
    std::string line(63, ' ');
    line += '\n';
    for (; padding >= line.size(); padding -= line.size()) record << line;
    record << std::string(padding, ' ') << token;
    if (!record) throw std::runtime_error("cannot write the version record");
}

// The count includes the program, so 10 gives its path and nine "x" arguments; 0 is treated as 1.
std::vector<std::string> command_line(const Program& program, std::size_t count) {
    std::vector<std::string> arguments{program.executable.string()};
    // One byte each: 100,000 of them, with their pointers, stay well under ARG_MAX.
    arguments.resize(std::max<std::size_t>(count, 1), "x");
    return arguments;
}

// The pointers lead into the caller's strings, so those must stay alive and unchanged until execv
// has read them; the closing null is the terminator execv requires.
std::vector<char*> pointers(std::vector<std::string>& arguments) {
    std::vector<char*> result;
    for (auto& argument : arguments) result.push_back(argument.data());
    result.push_back(nullptr);
    return result;
}

// fork, not posix_spawn: a vfork child's ru_maxrss starts from the parent's peak, not from its own.
Run run(std::vector<std::string> arguments, const fs::path& output) {
    std::vector<char*> argv = pointers(arguments);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) die("fork");
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both output streams go to the one file, which is how warnings and callgrind's log reach
        // slurp. _exit leaves without running exit handlers or flushing the stdio buffers copied
        // from the parent.
        if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) die("wait4");
    const auto end = std::chrono::steady_clock::now();
    // status is the raw wait value, so a failed execv, exit code 127, shows in the message as
    // 32512. Anything but exit code 0 throws, which keeps failed launches out of the medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " ended with status " + std::to_string(status));
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A launch that printed something, or did not let the game confirm, is not the launch to measure.
void check_quiet_launch(const Program& program, const fs::path& scratch) {
    // The timed runs write to /dev/null, where a warning would go unseen, so this one launch keeps
    // its output in scratch for inspection before any timing starts.
    run(command_line(program, 1), scratch);
    const std::string output = slurp(scratch);
    if (!output.empty()) throw std::runtime_error(program.label + " printed: " + output);
    if (!fs::exists(program.resources / "startup"))
        throw std::runtime_error(program.label + ": the game did not confirm its start");
}

std::optional<fs::path> find_valgrind() {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    // The <= lets an empty last entry be tried too: "/a:" gives "/a/valgrind", then plain
    // "valgrind", relative to the working directory.
    for (std::size_t begin = 0; begin <= directories.size();) {
        std::size_t end = directories.find(':', begin);
        if (end == std::string::npos) end = directories.size();
        const fs::path candidate = fs::path(directories.substr(begin, end - begin)) / "valgrind";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// Instructions of the whole process, dynamic loader included: they repeat where wall time does not.
std::uint64_t instructions(const fs::path& valgrind, const std::vector<std::string>& command, const fs::path& scratch) {
    std::vector<std::string> arguments{valgrind.string(), "--tool=callgrind", "--callgrind-out-file=/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    run(arguments, scratch);
    const std::string log = slurp(scratch);
    // run has sent standard error to scratch, so callgrind's summary is in the log; stoull then
    // reads the digits after the label and stops at the first other character.
    const std::size_t at = log.find("Collected : ");
    if (at == std::string::npos) throw std::runtime_error("no instruction count from callgrind:\n" + log);
    return std::stoull(log.substr(at + std::strlen("Collected : ")));
}

// Sorts its own copy, so the caller's order stays as measured. It needs at least one value, as an
// empty vector would be indexed out of range. An even count averages the middle two, truncating
// for integers: 1001 and 1002 give 1001.
template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Figures {
    double ms = 0, ratio = 1;  // ratio: median of launcher/this, pair by pair
    long peak_kib = 0;
    std::uint64_t instructions = 0;
};

// programs[0] is the launcher; each round runs every program once, in the same order: A B C A B C.
std::vector<Figures> measure(const Case& c, const std::vector<Program>& programs,
                             const std::optional<fs::path>& valgrind, const fs::path& scratch) {
    std::vector<std::vector<std::string>> commands;
    for (const Program& program : programs) {
        write_record(program.resources, c.record_bytes);
        commands.push_back(command_line(program, c.argument_count));
    }
    // Three unrecorded rounds keep first-run costs, such as cold file caches after the records
    // were rewritten, out of the figures.
    for (int i = 0; i < 3; ++i)
        for (const auto& command : commands) run(command, "/dev/null");
    std::vector<std::vector<double>> seconds(programs.size()), ratios(programs.size());
    std::vector<std::vector<long>> kib(programs.size());
    for (int i = 0; i < c.pairs; ++i) {
        std::vector<Run> round;
        for (const auto& command : commands) round.push_back(run(command, "/dev/null"));
        for (std::size_t p = 0; p < programs.size(); ++p) {
            seconds[p].push_back(round[p].seconds);
            // Each launcher run is set against the run of the same round, so a slow spell of the
            // machine tends to affect both: 3 ms against 2 ms gives 1.5. For the launcher itself
            // the ratio is 1.
            ratios[p].push_back(round[0].seconds / round[p].seconds);
            kib[p].push_back(round[p].peak_kib);
        }
    }
    std::vector<Figures> figures(programs.size());
    for (std::size_t p = 0; p < programs.size(); ++p) {
        figures[p] = {median(seconds[p]) * 1e3, median(ratios[p]), median(kib[p])};
        // One run is enough for a count that repeats, and it comes after the timed rounds. Without
        // valgrind the field stays 0 and print_row leaves the columns out.
        if (valgrind) figures[p].instructions = instructions(*valgrind, commands[p], scratch);
    }
    return figures;
}

void print_row(const std::string& name, int pairs, const Program& program, const Figures& launcher,
               const Figures& floor, bool counted) {
    char line[256];
    std::snprintf(line, sizeof line, "%-18s %-7s %6d %10.3f %10.3f %7.4f %9ld %9ld %+6.1f%%", name.c_str(),
                  program.label.c_str(), pairs, launcher.ms, floor.ms, floor.ratio, launcher.peak_kib, floor.peak_kib,
                  100.0 * (launcher.peak_kib - floor.peak_kib) / floor.peak_kib);
    std::cout << line;
    if (counted) {
        // The unsigned subtraction wraps when the launcher executes fewer instructions, and the
        // cast brings the sign back: 900 against 1000 becomes -100.
        const auto difference = static_cast<long long>(launcher.instructions - floor.instructions);
        std::snprintf(line, sizeof line, " %13llu %13llu %+10lld %+6.2f%%",
                      static_cast<unsigned long long>(launcher.instructions),
                      static_cast<unsigned long long>(floor.instructions), difference,
                      100.0 * static_cast<double>(difference) / static_cast<double>(floor.instructions));
        std::cout << line;
    }
    std::cout << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 1000;
    int scaling_pairs = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--pairs") == 0) pairs = bench::parse_count(argv[i + 1]);
        else if (std::strcmp(argv[i], "--scaling-pairs") == 0) scaling_pairs = bench::parse_count(argv[i + 1]);
        else {
            std::cerr << "usage: " << argv[0] << " [--pairs N] [--scaling-pairs N]\n";
            return 2;
        }
    }
    const fs::path root = bench::temporary_root("vexlar-bench");
    int status = 0;
    try {
        const std::vector<Program> programs = {
            make_bundle(root, "Vexlar", VEXLAR_LAUNCHER, VEXLAR_BENCH_GAME),
            make_bundle(root, "Floor", VEXLAR_FLOOR, VEXLAR_BENCH_GAME),
            make_bundle(root, "FloorRT", VEXLAR_FLOOR_RUNTIME, VEXLAR_BENCH_GAME),
        };
        const fs::path scratch = root / "output";
        const std::optional<fs::path> valgrind = find_valgrind();

        // The 64 MiB case runs a tenth of the scaling pairs, but at least 11: 200 gives 20, while
        // 50 gives 11 rather than 5.
        const std::vector<Case> cases = {
            {"launch", 3, 1, pairs},
            {"record 1 KiB", 1024, 1, scaling_pairs},
            {"record 1 MiB", 1024 * 1024, 1, scaling_pairs},
            {"record 64 MiB", 64 * 1024 * 1024, 1, std::max(scaling_pairs / 10, 11)},
            {"arguments 10", 3, 10, scaling_pairs},
            {"arguments 10,000", 3, 10000, scaling_pairs},
            {"arguments 100,000", 3, 100000, scaling_pairs},
        };
        for (const Program& program : programs) {
            // make_bundle writes no version record, so one must be in place before the first
            // launch of each program.
            write_record(program.resources, 3);
            check_quiet_launch(program, scratch);
        }

        std::cout << "machine: " << bench::machine() << "\n"
                  << "per launch: median wall time, median of the pair-by-pair ratio launcher/floor, "
                  << "median peak resident memory" << (valgrind ? ", instructions under callgrind" : "") << "\n"
                  << "Floor: the floor in C, libc only; FloorRT: the same, with the C++ runtime loaded at exec\n\n";
        std::cout << "case               floor    pairs  launch ms   floor ms   ratio launch KiB floor KiB   diff"
                  << (valgrind ? "  launch instr   floor instr instr diff   diff" : "") << std::endl;
        for (const Case& c : cases) {
            const std::vector<Figures> figures = measure(c, programs, valgrind, scratch);
            // Starts at 1 because the launcher is what the others are compared with; each case
            // prints two rows that share figures[0].
            for (std::size_t p = 1; p < programs.size(); ++p)
                print_row(c.name, c.pairs, programs[p], figures[0], figures[p], valgrind.has_value());
        }
        if (!valgrind) std::cout << "\nvalgrind is not installed: no instruction counts.\n";
    } catch (const std::exception& error) {
        std::cerr << "launch_bench: " << error.what() << std::endl;
        status = 1;
    }
    // Reached after success and after a caught failure alike, so the copied bundles and large
    // records do not stay behind.
    fs::remove_all(root);
    return status;
}
