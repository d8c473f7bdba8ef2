// Replaces a small file's content so that a failure part-way never leaves it half-written.
#ifndef VEXLAR_STANDALONE_UTIL_REPLACE_FILE_H
#define VEXLAR_STANDALONE_UTIL_REPLACE_FILE_H

#include <string>

namespace standalone::util {

// True when `path` now holds exactly `bytes`. A missing file is created as fopen("w") creates it. An existing
// one keeps its owner, group, mode, ACL, extended attributes and links: it is replaced by a rename where the
// new file can be given them all, and written in place otherwise. False, with nothing changed, where it may
// not be written or the bytes could not be stored; false too, with the file old or new but never mixed,
// when the directory cannot be flushed after the rename. A replaced file is on storage, its entry included.
bool replace_file(const std::string& path, const std::string& bytes);

}  // namespace standalone::util

#endif
