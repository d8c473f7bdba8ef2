// The game library both programs launch in the benchmark: a C++ game that confirms its start and returns.
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>

// Like every game, it brings the C++ runtime with it; <iostream> sets up the standard streams once per process.
extern "C" __attribute__((visibility("default"))) int library_main(int argc, char** argv) {
    // What set_startup_went_ok does, by hand: the floor exports nothing that the game could bind to.
    struct stat status;
    if (stat("startup", &status) != 0) {
        if (std::FILE* marker = std::fopen("startup", "w")) std::fclose(marker);
    }
    const std::string program = argc > 0 ? argv[0] : "";
    std::cout << std::flush;
    return static_cast<int>(program.size() % 64);
}
