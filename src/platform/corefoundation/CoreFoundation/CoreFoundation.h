// The four bundle services the launcher uses, for platforms without CoreFoundation.
#ifndef VEXLAR_COREFOUNDATION_H
#define VEXLAR_COREFOUNDATION_H

typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef long CFIndex;
typedef const void* CFTypeRef;
typedef struct __CFBundle* CFBundleRef;
typedef const struct __CFURL* CFURLRef;

extern "C" {

// The bundle of the running executable, owned by this layer; null when the executable cannot be found.
CFBundleRef CFBundleGetMainBundle(void);
// A new URL the caller releases, or null.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// False when the path and its zero byte do not fit into max_length bytes.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolve_against_base, UInt8* buffer,
                                         CFIndex max_length);
void CFRelease(CFTypeRef object);
}

#endif
