// What the Vexlar launcher exports to the game library it loads, and the entry that library provides.
#ifndef VEXLAR_SDK_H
#define VEXLAR_SDK_H

#include <string>

#if defined(__GNUC__) || defined(__clang__)
#define VEXLAR_EXPORT __attribute__((visibility("default")))
#else
#define VEXLAR_EXPORT
#endif

namespace standalone::util {

// Component names and versions are inserted verbatim into file names in the working directory.
VEXLAR_EXPORT extern const std::string BINARY_COMPONENT;
VEXLAR_EXPORT extern const std::string VERSION_ZERO;

VEXLAR_EXPORT std::string read_component_local_version(const std::string& component);
VEXLAR_EXPORT bool write_component_local_version(const std::string& component, const std::string& version);
VEXLAR_EXPORT void clear_component_local_version(const std::string& component);
VEXLAR_EXPORT std::string get_component_local_directory(const std::string& component, const std::string& version);

VEXLAR_EXPORT bool has_initial_run();
VEXLAR_EXPORT void set_has_initial_run();
VEXLAR_EXPORT bool startup_went_ok();
VEXLAR_EXPORT void set_startup_went_ok();
VEXLAR_EXPORT void clear_startup_went_ok();

}  // namespace standalone::util

namespace interactive::util {

VEXLAR_EXPORT bool set_interactive_cwd();

}  // namespace interactive::util

VEXLAR_EXPORT bool run_library_main(const std::string& library_path, bool add_extension,
                                    const std::string& entry_name, int& entry_result, int argc,
                                    char** argv, std::string& error);
VEXLAR_EXPORT void show_message(const std::string& message);

// The entry every game library defines; the launcher looks it up by this unmangled name.
extern "C" VEXLAR_EXPORT int library_main(int argc, char** argv);

#endif
