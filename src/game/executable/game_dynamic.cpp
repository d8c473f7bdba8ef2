// The launcher's entry: moves into the bundle's resources, checks the last start, runs the game library.
#include <cstdlib>
#include <string>

#include <vexlar/sdk.h>

using namespace standalone::util;

// Every launch after the first uses up the previous run's confirmation, or warns that there was none.
static void check_previous_startup() {
    if (!has_initial_run()) {
        set_has_initial_run();
    } else if (startup_went_ok()) {
        clear_startup_went_ok();
    } else {
        show_message(
            "The game has previously not started up correctly.\n"
            "If this problem persists, please install the latest version.");
    }
}

VEXLAR_EXPORT int main(int argc, char** argv) {
    if (!interactive::util::set_interactive_cwd()) {
        show_message("Error switching to working directory.");
        std::exit(-1);
    }
    const std::string version = read_component_local_version(BINARY_COMPONENT);
    const std::string component_directory = get_component_local_directory(BINARY_COMPONENT, version);
    const std::string library_path = component_directory + "/" + "game_library";
    check_previous_startup();

    int entry_result = 0;
    std::string error;
    if (!run_library_main(library_path, true, "library_main", entry_result, argc, argv, error)) {
        show_message(error);
        std::exit(-1);
    }
    // The game's own result is its business; the launcher succeeded once the game ran.
    return 0;
}
