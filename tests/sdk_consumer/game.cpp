// A game built against the installed SDK: it reads the level file that travels with its version, records a
// version when told to, and confirms its start.
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include <vexlar/sdk.h>

using namespace standalone::util;

extern "C" int library_main(int argc, char** argv) {
    const std::string directory = get_component_local_directory(BINARY_COMPONENT, read_component_local_version(BINARY_COMPONENT));
    std::string level;
    std::getline(std::ifstream(directory + "/levels.pak"), level);
    std::cout << "Starfall: running " << directory << ", level " << level << "\n";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--record") == 0 && !write_component_local_version(BINARY_COMPONENT, argv[i + 1]))
            show_message("Starfall could not record a version.");
    set_startup_went_ok();
    std::cout << "Starfall: start confirmed" << std::endl;
    return 0;
}
