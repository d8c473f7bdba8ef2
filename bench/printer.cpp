// A game for the launch-test benchmark: prints argv[1] MiB of lines, confirms its start and returns.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <vexlar/sdk.h>

extern "C" int library_main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::atol(argv[1]) : 0;
    char line[64];
    std::memset(line, 'x', sizeof line - 1);
    line[sizeof line - 1] = '\n';
    for (long n = 0; n < mebibytes * (1 << 20) / static_cast<long>(sizeof line); ++n) std::cout.write(line, sizeof line);
    standalone::util::set_startup_went_ok();
    return 0;
}
