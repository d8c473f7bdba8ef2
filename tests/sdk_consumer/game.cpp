// A game built against the installed SDK: it reports what the launcher tells it, records a version, confirms.
#include <cstring>
#include <iostream>

#include <vexlar/sdk.h>

using namespace standalone::util;

extern "C" int library_main(int argc, char** argv) {
    const std::string version = read_component_local_version(BINARY_COMPONENT);
    std::cout << "sdk game: running " << get_component_local_directory(BINARY_COMPONENT, version)
              << (has_initial_run() ? ", not the first run" : ", first run") << std::endl;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--record") == 0 && !write_component_local_version(BINARY_COMPONENT, argv[i + 1]))
            show_message("sdk game could not record a version.");
    set_startup_went_ok();
    return 0;
}
