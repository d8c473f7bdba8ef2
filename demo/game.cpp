// A demo game library: shows what the launcher handed it, confirms its start, and can switch versions.
#include <cstring>
#include <iostream>

#include <vexlar/sdk.h>

using namespace standalone::util;

// Echoes the command line, records any version asked for through the SDK, and only then confirms
// the start, whether or not the recording worked.
extern "C" int library_main(int argc, char** argv) {
    std::cout << "Demo game " << DEMO_VERSION << " started with " << argc << " arguments:\n";
    for (int i = 0; i < argc; ++i) std::cout << "  [" << i << "] " << argv[i] << "\n";

    // The bound keeps argv[i + 1] a real argument, so a trailing option without a value is
    // ignored. With several options, the last successful write decides the next launch.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--install-version") != 0) continue;
        const std::string version = argv[i + 1];
        if (write_component_local_version(BINARY_COMPONENT, version))
            std::cout << "Recorded version " << version << "; the next launch starts "
                      << get_component_local_directory(BINARY_COMPONENT, version) << ".\n";
        else
            std::cout << "Could not record version " << version << ".\n";
    }

    set_startup_went_ok();
    std::cout << "Start confirmed." << std::endl;
    return 0;
}
