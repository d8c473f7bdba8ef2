// The runner of a launch test, which vexlar_add_launch_test adds to CTest: a fresh bundle, launched and judged.
//
// Usage: vexlar_launch_test --name <test> --work <dir> --manifest <file> --executable <path> --version <v>
//                           [--launches <n>] [--timeout <seconds>] [--arg=<game argument>]...
// Each launch is judged by what the launcher says and how it exits. The manifest's lines are
// "<path below the work directory>\t<file to copy there>"; the executable's path is below the work
// directory too, and <v> is the version the bundle's record then names as current. Exits 0 when every
// launch passes, 1 when one fails, 2 when the test's bundle cannot be made or its arguments are wrong.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "judge.h"
#include "launch.h"
#include "output.h"

namespace fs = std::filesystem;
using namespace launch_test;

namespace {

struct Options {
    std::string name;
    fs::path work, manifest, executable;
    std::string version;
    int launches = 2, timeout = 60;
    std::vector<std::string> args;
};

bool positive(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || number < 1 || number > 1000000) return false;
    value = static_cast<int>(number);
    return true;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.compare(0, 6, "--arg=") == 0) {
            options.args.push_back(option.substr(6));
            continue;
        }
        if (i + 1 == argc) return false;
        const char* value = argv[++i];
        if (option == "--name") options.name = value;
        else if (option == "--work") options.work = value;
        else if (option == "--manifest") options.manifest = value;
        else if (option == "--executable") options.executable = value;
        else if (option == "--version") options.version = value;
        else if (option == "--launches" && positive(value, options.launches)) continue;
        else if (option == "--timeout" && positive(value, options.timeout)) continue;
        else return false;
    }
    return !options.name.empty() && !options.work.empty() && !options.manifest.empty() &&
           !options.executable.empty() && !options.version.empty();
}

// The bundle as the build places it, with the game's version current, and nothing an earlier run left.
bool make_bundle(const Options& options, const fs::path& resources) {
    std::ifstream manifest(options.manifest);
    if (!manifest) {
        std::cout << options.name << ": cannot read the bundle's manifest " << options.manifest << "\n";
        return false;
    }
    std::error_code error;
    fs::remove_all(options.work, error);
    for (std::string line; std::getline(manifest, line);) {
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        const fs::path to = options.work / line.substr(0, tab);
        const fs::path from = tab == std::string::npos ? "" : line.substr(tab + 1);
        if (!fs::exists(from)) {
            std::cout << options.name << ": " << from.string()
                      << " is not there: build the project, in this configuration, before its launch test\n";
            return false;
        }
        fs::create_directories(to.parent_path(), error);
        if (error || !fs::copy_file(from, to, fs::copy_options::overwrite_existing, error)) {
            std::cout << options.name << ": cannot copy " << from << " into the test's bundle as " << to << ": "
                      << error.message() << "\n";
            return false;
        }
    }
    fs::create_directories(resources, error);
    std::ofstream(resources / "version-binary.txt", std::ios::binary) << options.version;
    if (!fs::exists(resources / "version-binary.txt")) {
        std::cout << options.name << ": cannot write the version record in " << resources << "\n";
        return false;
    }
    return true;
}

void report(const Options& options, const Launched& launch, const Verdict& verdict, const fs::path& err) {
    std::cout << options.name << ": launch " << launch.number << " of " << launch.of << ": " << verdict.headline
              << ".\n"
              << verdict.reasons;
    if (!verdict.said.empty()) std::cout << "The launcher's own lines:\n" << verdict.said;
    std::cout << "Standard output of launch " << launch.number << " (all of it in " << launch.out.file.string()
              << "):\n"
              << excerpt(launch.out.file);
    // A stream's buffer goes down with a process that is killed or crashes.
    if (launch.out.bytes == 0 && (launch.outcome.timed_out || !launch.outcome.exited))
        std::cout << "(What the game wrote to a buffered stream, printf's or std::cout's, and had not flushed is "
                     "lost when its process is ended.)\n";
    std::error_code missing;
    if (fs::file_size(err, missing) > 0 && !missing)
        std::cout << "Standard error of launch " << launch.number << " (all of it in " << err.string() << "):\n"
                  << excerpt(err);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::cout << "usage: vexlar_launch_test --name <test> --work <dir> --manifest <file> --executable <path> "
                     "--version <v> [--launches <n>] [--timeout <seconds>] [--arg=<game argument>]...\n";
        return 2;
    }
    const fs::path resources = options.work / options.executable.parent_path().parent_path() / "Resources";
    if (!make_bundle(options, resources)) return 2;
    std::vector<std::string> command{(options.work / options.executable).string()};
    command.insert(command.end(), options.args.begin(), options.args.end());

    Launched launch{};
    for (int number = 1; number <= options.launches; ++number) {
        // The launcher warns exactly when a launch has run before and none confirmed since.
        const bool warning_due = fs::exists(resources / "inital_run") && !fs::exists(resources / "startup");
        const fs::path out = options.work / ("launch-" + std::to_string(number) + ".out");
        const fs::path err = options.work / ("launch-" + std::to_string(number) + ".err");
        launch = {number, options.launches, options.timeout, warning_due,
                  launch_test::launch(command, out, err, options.timeout), read_printed(out)};
        for (const std::string& process : launch.outcome.left_running)
            std::cout << options.name << ": launch " << number << " left a process running, which the test ended: "
                      << process << "\n";
        const Verdict verdict = judge(launch);
        if (!verdict.headline.empty()) {
            report(options, launch, verdict, err);
            return 1;
        }
    }
    // No later launch shows whether the last one confirmed; its marker does.
    if (!fs::exists(resources / "startup")) {
        Verdict verdict;
        verdict.headline = "the next start warns players";
        verdict.reasons = "The game did not confirm its start on launch " + std::to_string(options.launches) +
                          ", the last one: " + CONFIRM + ", or the next start warns players.\n";
        report(options, launch, verdict, options.work / ("launch-" + std::to_string(options.launches) + ".err"));
        return 1;
    }
    std::cout << options.name << ": " << options.launches
              << " launches, each exited 0 with nothing from the launcher, each start confirmed.\n";
    return 0;
}
