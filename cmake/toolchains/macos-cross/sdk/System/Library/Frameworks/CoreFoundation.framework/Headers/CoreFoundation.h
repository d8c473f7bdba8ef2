// The four CoreFoundation calls and the types the launcher uses, for the macOS cross build, which has no
// Apple SDK: declared as Apple documents them; the system's framework implements them at run time.
#ifndef VEXLAR_CROSS_COREFOUNDATION_H
#define VEXLAR_CROSS_COREFOUNDATION_H

typedef unsigned char Boolean;
typedef unsigned char UInt8;
typedef signed long CFIndex;
typedef const void* CFTypeRef;
typedef struct __CFBundle* CFBundleRef;
typedef const struct __CFURL* CFURLRef;

#ifdef __cplusplus
extern "C" {
#endif

CFBundleRef CFBundleGetMainBundle(void);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer, CFIndex maxBufLen);
void CFRelease(CFTypeRef cf);

#ifdef __cplusplus
}
#endif

#endif
