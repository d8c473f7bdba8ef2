// Replaces a small file's content: by a temporary file renamed over it where that keeps what the file
// was, in place where a rename would change its owner, mode or links. Used for the version records.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replace_file.h"

namespace standalone::util {

namespace {

enum class Outcome { replaced, forbidden, failed };

// Temporary files are "<prefix><pid>-<count>.tmp": bounded in length whatever the file's name,
// and never a version record's name, which ends in ".txt".
const std::string TEMPORARY_PREFIX = ".vexlar-";
const std::string TEMPORARY_SUFFIX = ".tmp";

bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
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

// A failed close can mean the data never reached the file.
bool write_and_close(int fd, const std::string& bytes) {
    const bool written = write_all(fd, bytes) && flush_to_storage(fd);
    return close(fd) == 0 && written;
}

// The directory denies a new file, or (sticky) the replacement of another user's: the file itself may
// still be writable. Anything else, a full disk above all, must leave the old content alone.
bool denied(int error) { return error == EACCES || error == EPERM; }

// Refused as fopen("w") would refuse it: a read-only file, a directory in its place, a pipe no one reads.
bool may_write(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // a dangling link, which the write creates the target of
    close(fd);
    return true;
}

bool write_in_place(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    return fd >= 0 && write_and_close(fd, bytes);
}

// The process id in a temporary file's name, or 0 when the name is not one of ours.
pid_t writer_of(const std::string& name) {
    const std::size_t fixed = TEMPORARY_PREFIX.size() + TEMPORARY_SUFFIX.size();
    if (name.size() <= fixed || name.compare(0, TEMPORARY_PREFIX.size(), TEMPORARY_PREFIX) != 0 ||
        name.compare(name.size() - TEMPORARY_SUFFIX.size(), TEMPORARY_SUFFIX.size(), TEMPORARY_SUFFIX) != 0)
        return 0;
    const std::string middle = name.substr(TEMPORARY_PREFIX.size(), name.size() - fixed);
    const std::size_t dash = middle.find('-');
    // At most nine digits, as no process id is longer, then a dash and the count.
    if (dash == 0 || dash > 9 || dash + 1 == middle.size() || middle.find('-', dash + 1) != std::string::npos ||
        middle.find_first_not_of("0123456789-") != std::string::npos)
        return 0;
    return static_cast<pid_t>(std::strtol(middle.c_str(), nullptr, 10));
}

// What a writer killed mid-write left behind; a live writer's file, of another user's process too, stays.
void remove_dead_writers_files(const std::string& directory) {
    DIR* entries = opendir(directory.empty() ? "." : directory.c_str());
    if (!entries) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(entries)) {
        const pid_t writer = writer_of(entry->d_name);
        if (writer > 0 && writer != self && kill(writer, 0) != 0 && errno == ESRCH)
            unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
}

// Unique to one write: the process, and its own count of writes, whichever thread makes them.
std::string temporary_in(const std::string& directory) {
    static std::atomic<unsigned long> writes{0};
    return directory + TEMPORARY_PREFIX + std::to_string(getpid()) + "-" + std::to_string(++writes) +
           TEMPORARY_SUFFIX;
}

// A file already under this name was left by a dead process that had this process's id.
int create_temporary(const std::string& path) {
    // Mode 0666, so that the kernel applies the umask as it does for fopen("w").
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0) fd = open(path.c_str(), flags, 0666);
    return fd;
}

// Owner and group first: changing them may clear the set-id bits that the mode then restores.
bool take_over_owner_and_mode(int fd, const struct stat& old) {
    return fchown(fd, old.st_uid, old.st_gid) == 0 && fchmod(fd, old.st_mode & 07777) == 0;
}

Outcome rename_over(const std::string& path, const std::string& bytes, const struct stat* old) {
    // In the file's own directory, for the rename to be atomic.
    const std::string directory = path.substr(0, path.rfind('/') + 1);
    remove_dead_writers_files(directory);
    const std::string temporary = temporary_in(directory);
    const int fd = create_temporary(temporary);
    if (fd < 0) return denied(errno) ? Outcome::forbidden : Outcome::failed;
    if (old && !take_over_owner_and_mode(fd, *old)) {
        close(fd);
        unlink(temporary.c_str());
        return Outcome::forbidden;
    }
    if (!write_and_close(fd, bytes)) {
        unlink(temporary.c_str());
        return Outcome::failed;
    }
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return Outcome::replaced;
    const int error = errno;
    unlink(temporary.c_str());
    return denied(error) ? Outcome::forbidden : Outcome::failed;
}

}  // namespace

bool replace_file(const std::string& path, const std::string& bytes) {
    struct stat old;
    if (lstat(path.c_str(), &old) != 0)
        return errno == ENOENT && rename_over(path, bytes, nullptr) == Outcome::replaced;
    if (!may_write(path)) return false;
    // A rename would turn a symbolic link into a file of its own and cut a second hard link off.
    // No link at all means that another writer has just replaced this file.
    if (!S_ISREG(old.st_mode) || old.st_nlink > 1) return write_in_place(path, bytes);
    switch (rename_over(path, bytes, &old)) {
    case Outcome::replaced:
        return true;
    case Outcome::forbidden:
        return write_in_place(path, bytes);
    case Outcome::failed:
        break;
    }
    return false;
}

}  // namespace standalone::util
