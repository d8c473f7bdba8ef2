// Hands the command line to a game library's entry, and shows the launcher's errors.
#include <dlfcn.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include <vexlar/sdk.h>

static const std::string lib_ext = ".dylib";

// Must be called right after the failing loader call: the next one may replace the text.
static std::string loader_error() {
    const char* text = dlerror();
    return text ? text : "the loader gave no reason";
}

bool run_library_main(const std::string& library_path, bool add_extension, const std::string& entry_name,
                      int& entry_result, int argc, char** argv, std::string& error) {
    std::string path = library_path;
    if (add_extension) path += lib_ext;
    // The loader would stop at a zero byte and load a file the path does not name.
    if (path.find('\0') != std::string::npos) {
        error = "Could not load library: the library path holds a zero byte.";
        return false;
    }
#ifndef __APPLE__
    // Apple's loader finds a bare file name in the working directory; Linux's would search only the system's.
    if (path.find('/') == std::string::npos && access(path.c_str(), F_OK) == 0) path.insert(0, "./");
#endif
    // Immediate binding, so that a missing import fails here and not in the middle of the game.
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library) {
        error = "Could not load library: " + loader_error() + ".";
        return false;
    }
    void* entry = dlsym(library, entry_name.c_str());
    if (!entry) {
        error = "Could not find function: " + loader_error() + ".";
        dlclose(library);
        return false;
    }
    entry_result = reinterpret_cast<int (*)(int, char**)>(entry)(argc, argv);
    dlclose(library);
    return true;
}

// Unformatted, so that a width or fill that loaded code left on the stream shapes none of it and stays
// pending for that code's own next output.
void show_message(const std::string& message) {
    static const char prefix[] = "Vexlar Error: ";
    std::cout.write(prefix, sizeof prefix - 1).write(message.data(), static_cast<std::streamsize>(message.size()));
    std::cout.put('\n').flush();
}
