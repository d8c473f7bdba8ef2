// Makes the main bundle's resources directory the working directory of the process.
#include <unistd.h>

#include <CoreFoundation/CoreFoundation.h>

#include <vexlar/sdk.h>

namespace interactive::util {

bool set_interactive_cwd() {
    // Owned by the system, never released.
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle) return false;
    CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle);
    if (!resources) return false;
    // The platform's historical PATH_MAX; a longer resources path is refused, not truncated.
    UInt8 path[1024];
    const bool changed = CFURLGetFileSystemRepresentation(resources, true, path, sizeof path) &&
                         chdir(reinterpret_cast<const char*>(path)) == 0;
    CFRelease(resources);
    return changed;
}

}  // namespace interactive::util
