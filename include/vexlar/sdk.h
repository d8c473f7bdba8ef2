// What the Vexlar launcher exports to the game library it loads, and the entry that library provides.
// The launcher has made the bundle's Contents/Resources the working directory before the game runs; every
// file name below is relative to the working directory at the moment of the call. Call from one thread at a
// time: nothing here is locked. The game must use the launcher's C++ standard library, since strings cross.
#ifndef VEXLAR_SDK_H
#define VEXLAR_SDK_H

#include <string>

// The SDK's version; the launcher exports the same names throughout a major version.
#define VEXLAR_VERSION_MAJOR 1
#define VEXLAR_VERSION_MINOR 0
#define VEXLAR_VERSION_PATCH 0

#if defined(__GNUC__) || defined(__clang__)
#define VEXLAR_EXPORT __attribute__((visibility("default")))
#else
#define VEXLAR_EXPORT
#endif

namespace standalone::util {

// "binary": the component whose current version the launcher starts.
VEXLAR_EXPORT extern const std::string BINARY_COMPONENT;
// 32 zeros: what reading yields when a component's record is missing or unreadable.
VEXLAR_EXPORT extern const std::string VERSION_ZERO;

// The first white-space-delimited word of version-<component>.txt, or "" for a record without one; for a
// record that cannot be opened, prints "Cannot open local version file: version-<component>.txt." (one that
// cannot be read: "Bad local version file: …") on standard output and returns VERSION_ZERO.
VEXLAR_EXPORT std::string read_component_local_version(const std::string& component);
// Records version, its bytes alone, as the component's current version: the next launch starts
// cmp-binary-<version> for BINARY_COMPONENT. Prints nothing; false, with the old record kept where it can
// be, when the record cannot be written (read-only, a full disk, a missing directory).
VEXLAR_EXPORT bool write_component_local_version(const std::string& component, const std::string& version);
// Removes version-<component>.txt, if there is one; the next read falls back to VERSION_ZERO. Prints nothing.
VEXLAR_EXPORT void clear_component_local_version(const std::string& component);
// "cmp-<component>-<version>", the directory a version is installed in; tests and creates nothing.
VEXLAR_EXPORT std::string get_component_local_directory(const std::string& component, const std::string& version);

// Whether the game has been launched before (the marker file "inital_run" exists).
VEXLAR_EXPORT bool has_initial_run();
// Creates the empty marker "inital_run" unless something of that name exists; the launcher does it itself.
VEXLAR_EXPORT void set_has_initial_run();
// Whether this start was confirmed (the marker file "startup" exists).
VEXLAR_EXPORT bool startup_went_ok();
// Confirms that this start went well: call it once the game has started properly, or the next launch warns
// the player that the game previously did not start up correctly. Prints nothing, reports nothing.
VEXLAR_EXPORT void set_startup_went_ok();
// Withdraws a confirmation; the launcher uses up each run's confirmation itself at the next launch.
VEXLAR_EXPORT void clear_startup_went_ok();

}  // namespace standalone::util

namespace interactive::util {

// Makes the bundle's Contents/Resources the working directory again; false, with it unchanged, where it can't.
VEXLAR_EXPORT bool set_interactive_cwd();

}  // namespace interactive::util

// Loads the library at library_path (with add_extension, library_path + ".dylib"), calls its entry_name as
// int(int argc, char** argv) and unloads it when that returns; entry_result gets what it returned. Prints
// nothing; false, with error set to "Could not load library: …." or "Could not find function: ….", when the
// library cannot be loaded or has no such entry.
VEXLAR_EXPORT bool run_library_main(const std::string& library_path, bool add_extension,
                                    const std::string& entry_name, int& entry_result, int argc,
                                    char** argv, std::string& error);
// Prints "Vexlar Error: ", message unchanged and a newline on standard output, and flushes it.
VEXLAR_EXPORT void show_message(const std::string& message);

// The entry every game library defines; the launcher looks it up by this unmangled name and calls it once
// with the command line unchanged. What it returns does not become the launcher's exit status.
extern "C" VEXLAR_EXPORT int library_main(int argc, char** argv);

#endif
