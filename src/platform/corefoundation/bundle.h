// How this layer finds a bundle from an executable's path; exposed so that tests need no real process.
#ifndef VEXLAR_COREFOUNDATION_BUNDLE_H
#define VEXLAR_COREFOUNDATION_BUNDLE_H

#include <string>

#include "CoreFoundation/CoreFoundation.h"

struct __CFBundle {
    std::string resources_directory;
};

namespace corefoundation {

// <X>.app/Contents/MacOS/<exe> has its resources in <X>.app/Contents/Resources;
// an executable outside a bundle keeps them beside itself.
__CFBundle bundle_for_executable(const std::string& executable_path);

}  // namespace corefoundation

#endif
