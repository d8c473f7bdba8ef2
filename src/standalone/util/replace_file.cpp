// Replaces a small file's content: by a temporary file renamed over it where the new file keeps all that
// the old one was, in place where it cannot. Used for the version records.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<copyfile.h>)
#include <copyfile.h>
#else
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "replace_file.h"

namespace standalone::util {

namespace {

// How the rename path ended: a failure of the way (the in-place write may still succeed) or a failure to
// store the bytes, after which the old record must stay as it was.
enum class Outcome { replaced, unsuitable, failed };

Outcome failure(int error) {
    const bool storage = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
    return storage ? Outcome::failed : Outcome::unsuitable;
}

// What a FIFO or a device says to a flush: its bytes are where fopen("w") would have put them.
bool flush_unsupported(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == EROFS;
}

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool flush_to_storage(int fd) {
#ifdef F_FULLFSYNC
    // On Apple, fsync only reaches the drive's cache; the rename must not outrun the data.
    if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
    return fsync(fd) == 0;
}

bool lock(int fd) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

void close_keeping_errno(int fd) {
    const int error = errno;
    close(fd);
    errno = error;
}

// Refused as fopen("w") would refuse it. Called for regular files only: an open and close of a FIFO would
// hand its reader an early end of file.
bool may_write(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // removed since, which the rename makes good
    close(fd);
    return true;
}

bool write_in_place(const std::string& path, const std::string& bytes) {
    // Non-blocking, so that a FIFO no one reads fails here instead of hanging the game.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat file;
    const int flags = fcntl(fd, F_GETFL);
    bool written = fstat(fd, &file) == 0 && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
                   write_all(fd, bytes);
    if (written && !flush_to_storage(fd)) written = !S_ISREG(file.st_mode) && flush_unsupported(errno);
    return close(fd) == 0 && written;
}

// One temporary name per record, the same in every process: bounded whatever the component, and never a
// record's own name, since those end in ".txt". FNV-1a of the record's file name.
std::string temporary_name(const std::string& file_name) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const unsigned char byte : file_name) hash = (hash ^ byte) * 0x100000001b3u;
    std::string name = ".vexlar-0123456789abcdef.tmp";
    for (std::size_t digit = 0; digit < 16; ++digit)
        name[8 + digit] = "0123456789abcdef"[(hash >> (60 - 4 * digit)) & 0xf];
    return name;
}

// Whether the name still names the file open as fd.
bool names(const std::string& temporary, int fd) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(temporary.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

// A new temporary file, locked before its name appears, so that a live writer's file is never found unlocked
// under it: locked by the open itself (O_EXLOCK), or made unnamed (O_TMPFILE) and linked once locked. Where
// the file system can do neither, it is created, then locked, and another writer may take it for a dead
// one's in between: the creator then finds its name gone or given to another file, and tries again.
int create_locked([[maybe_unused]] const std::string& directory, const std::string& temporary) {
    // Mode 0666, so that the kernel applies the umask as it does for fopen("w").
#ifdef O_EXLOCK
    return open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_EXLOCK | O_CLOEXEC, 0666);
#else
#if defined(O_TMPFILE) && !defined(VEXLAR_NAMED_TEMPORARIES_ONLY)
    const int unnamed = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (unnamed >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed);
        if (lock(unnamed) && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return unnamed;
        close_keeping_errno(unnamed);
        if (errno != ENOENT) return -1;  // ENOENT: no /proc to link it through
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return -1;
    }
#endif
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const bool locked = lock(fd);
    if (locked && names(temporary, fd)) return fd;
    close_keeping_errno(fd);
    if (locked) errno = EEXIST;  // taken for a dead writer's: the name is another's now, or free again
    return -1;
#endif
}

// A temporary file that this call created and holds locked, or -1 with errno set. The name is unlinked or
// renamed only by the holder of the lock on the file it names, after checking that it names it still. The
// kernel drops a lock when its holder dies, in any PID namespace, so a file found under the name, unlocked,
// is a dead writer's: it is removed, and every write writes a file of its own making.
int take_temporary(const std::string& directory, const std::string& temporary) {
    // Only tries that waited for no one count: after a wait, another writer's write has gone through.
    for (int tries = 0; tries < 64;) {
        int fd = create_locked(directory, temporary);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
        fd = open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            ++tries;
            continue;
        }
        if (fd < 0) return -1;
        struct stat opened;
        bool waited = false;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A live writer's: it finishes its small write, or dies.
            waited = errno == EWOULDBLOCK;
            if (!waited || !lock(fd)) {
                close_keeping_errno(fd);
                return -1;
            }
        }
        if (!waited) ++tries;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            break;
        }
        if (names(temporary, fd) && unlink(temporary.c_str()) != 0) {
            close_keeping_errno(fd);
            return -1;
        }
        close(fd);
    }
    errno = EEXIST;  // the name is held by something that is no writer's file, or taken again and again
    return -1;
}

#ifdef COPYFILE_ACL
// The system's own copy of a file's ACL and extended attributes.
bool copy_attributes(const std::string& record, int temporary) {
    const int from = open(record.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (from < 0) return false;
    const bool copied = fcopyfile(from, temporary, nullptr, COPYFILE_ACL | COPYFILE_XATTR) == 0;
    close(from);
    return copied;
}
#else
// What an extended-attribute call gives, read into a buffer of the size that it first says.
template <typename Call>
bool read_sized(Call call, std::string& into) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size <= 0) {
            into.clear();
            return size == 0;
        }
        into.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(&into[0], into.size());
        if (got >= 0) {
            into.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;  // grown in between: ask again
    }
    return false;
}

// A file system without extended attributes holds none, on the record or on the temporary beside it.
template <typename List>
bool names_of(List list, std::set<std::string>& names) {
    std::string all;
    if (!read_sized(list, all)) return errno == ENOTSUP || errno == EOPNOTSUPP;
    for (std::size_t at = 0; at < all.size(); at += std::strlen(&all[at]) + 1) names.insert(&all[at]);
    return true;
}

// The record's extended attributes, its ACL (system.posix_acl_access) among them, set on the temporary
// where it lacks them or differs, and any of the temporary's own (inherited from a default ACL) that the
// record lacks removed.
bool copy_attributes(const std::string& record, int temporary) {
    const char* path = record.c_str();
    std::set<std::string> wanted, present;
    if (!names_of([&](char* list, std::size_t n) { return llistxattr(path, list, n); }, wanted) ||
        !names_of([&](char* list, std::size_t n) { return flistxattr(temporary, list, n); }, present))
        return false;
    for (const std::string& name : wanted) {
        const char* key = name.c_str();
        std::string value, had;
        if (!read_sized([&](char* b, std::size_t n) { return lgetxattr(path, key, b, n); }, value)) return false;
        const bool same = present.count(name) &&
                          read_sized([&](char* b, std::size_t n) { return fgetxattr(temporary, key, b, n); }, had) &&
                          had == value;
        if (!same && fsetxattr(temporary, key, value.data(), value.size(), 0) != 0) return false;
    }
    for (const std::string& name : present)
        if (!wanted.count(name) && fremovexattr(temporary, name.c_str()) != 0) return false;
    return true;
}
#endif

// Owner and group first, since changing them clears the set-id bits and file capabilities; the mode last,
// over whatever the ACL moved. Then checked: the kernel drops a set-group-id bit for a group the writer is
// not in without a word.
bool keep_what_it_was(int fd, const std::string& path, const struct stat& old) {
    struct stat now;
    return fchown(fd, old.st_uid, old.st_gid) == 0 && copy_attributes(path, fd) &&
           fchmod(fd, old.st_mode & 07777) == 0 && fstat(fd, &now) == 0 && now.st_uid == old.st_uid &&
           now.st_gid == old.st_gid && (now.st_mode & 07777) == (old.st_mode & 07777);
}

// Under the lock of the temporary `fd`, which is unlinked again unless it has become the record.
Outcome fill_and_rename(int fd, const std::string& temporary, const std::string& path, const std::string& bytes,
                        const struct stat* old, int directory) {
    Outcome outcome = Outcome::unsuitable;
    if (!old || keep_what_it_was(fd, path, *old)) {
        if (write_all(fd, bytes) && flush_to_storage(fd) && std::rename(temporary.c_str(), path.c_str()) == 0) {
            // Until the directory is on storage, a power loss may undo the rename.
            return flush_to_storage(directory) || flush_unsupported(errno) ? Outcome::replaced : Outcome::failed;
        }
        outcome = failure(errno);
    }
    unlink(temporary.c_str());
    return outcome;
}

Outcome rename_over(const std::string& path, const std::string& bytes, const struct stat* old) {
    // In the record's own directory, for the rename to be atomic.
    const std::size_t name_at = path.rfind('/') + 1;
    const std::string directory = path.substr(0, name_at);
    const int directory_fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd < 0) return Outcome::unsuitable;
    const std::string temporary = directory + temporary_name(path.substr(name_at));
    Outcome outcome;
    const int fd = take_temporary(directory, temporary);
    if (fd < 0) {
        outcome = failure(errno);
    } else {
        outcome = fill_and_rename(fd, temporary, path, bytes, old, directory_fd);
        close(fd);  // drops the lock, only now that the name is free again
    }
    close(directory_fd);
    return outcome;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& bytes) {
    struct stat old;
    const bool exists = lstat(path.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return false;
    // A rename would turn a symbolic link into a file of its own, cut a second hard link off, and take a
    // FIFO's or a device's place: for those the in-place write's own open decides.
    if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) return write_in_place(path, bytes);
    if (exists && !may_write(path)) return false;
    switch (rename_over(path, bytes, exists ? &old : nullptr)) {
    case Outcome::replaced:
        return true;
    case Outcome::unsuitable:
        return write_in_place(path, bytes);
    case Outcome::failed:
        break;
    }
    return false;
}

}  // namespace standalone::util
