// Bundle services over the Linux process: the main bundle is the one around /proc/self/exe.
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bundle.h"

struct __CFURL {
    std::string path;
};

namespace corefoundation {

static bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

__CFBundle bundle_for_executable(const std::string& executable_path) {
    const std::string directory = executable_path.substr(0, executable_path.rfind('/') + 1);
    const std::string inside_bundle = ".app/Contents/MacOS/";
    if (ends_with(directory, inside_bundle) && directory.size() > inside_bundle.size() &&
        directory[directory.size() - inside_bundle.size() - 1] != '/') {
        return {directory.substr(0, directory.size() - std::strlen("MacOS/")) + "Resources"};
    }
    return {directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory};
}

// The kernel's link names the executable's real path, which may be longer than any fixed buffer.
static bool read_executable_path(std::string& path) {
    for (std::size_t capacity = 1024;; capacity *= 2) {
        path.resize(capacity);
        const ssize_t length = readlink("/proc/self/exe", path.data(), capacity);
        if (length < 0) return false;
        if (static_cast<std::size_t>(length) < capacity) {
            path.resize(static_cast<std::size_t>(length));
            return true;
        }
    }
}

static bool same_file(const char* one, const char* other) {
    struct stat a, b;
    return stat(one, &a) == 0 && stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static bool is_executable_file(const std::string& path) {
    struct stat file;
    return stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && (file.st_mode & 0111) != 0;
}

// The path of the running executable, or of the launcher that an update has put in its place since it
// started. The kernel marks a removed or replaced file, and a memory file (fexecve), with " (deleted)"; a
// real name may end in those words too. Started by hand through the dynamic loader, the process has no
// interpreter of its own, and the link names the loader.
static bool running_executable_path(std::string& path) {
    const std::string deleted = " (deleted)";
    if (getauxval(AT_BASE) == 0 || !read_executable_path(path) || path.empty() || path[0] != '/') return false;
    if (!ends_with(path, deleted) || same_file(path.c_str(), "/proc/self/exe")) return true;
    path.resize(path.size() - deleted.size());
    return is_executable_file(path);
}

}  // namespace corefoundation

extern "C" {

CFBundleRef CFBundleGetMainBundle(void) {
    static __CFBundle main_bundle;
    static const bool found = [] {
        std::string executable;
        if (!corefoundation::running_executable_path(executable)) return false;
        main_bundle = corefoundation::bundle_for_executable(executable);
        return true;
    }();
    return found ? &main_bundle : nullptr;
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
    return bundle ? new __CFURL{bundle->resources_directory} : nullptr;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex max_length) {
    if (!url || max_length < 0 || url->path.size() >= static_cast<std::size_t>(max_length)) return false;
    std::memcpy(buffer, url->path.c_str(), url->path.size() + 1);
    return true;
}

// URLs are the only objects this layer hands out as owned; the main bundle is never released.
void CFRelease(CFTypeRef object) {
    delete static_cast<const __CFURL*>(object);
}
}
