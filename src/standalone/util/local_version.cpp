// Local component state: version records, component directory names and the start-up marker files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <istream>
#include <streambuf>
#include <string>

#include <vexlar/sdk.h>

namespace standalone::util {

const std::string BINARY_COMPONENT = "binary";
const std::string VERSION_ZERO = "00000000000000000000000000000000";
static const std::string STARTUP_WENT_OK_FILE_NAME = "startup";
// The marker on disk has always been spelt this way; renaming it would re-trigger every first run.
static const std::string HAS_INITIAL_RUN_FILE_NAME = "inital_run";

static std::string get_component_local_version_file_name(const std::string& component) {
    return "version-" + component + ".txt";
}

static bool exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

static void make_file(const std::string& path) {
    if (exists(path)) return;
    if (FILE* file = std::fopen(path.c_str(), "w")) std::fclose(file);
}

static void remove_file(const std::string& path) {
    if (exists(path)) std::remove(path.c_str());
}

std::string get_component_local_directory(const std::string& component, const std::string& version) {
    return "cmp-" + component + "-" + version;
}

namespace {

// A version record read with read(2): libc++'s file streams take a failed read for the end of the
// file, so a record that opens but cannot be read would pass for an empty one.
class record_buffer : public std::streambuf {
public:
    explicit record_buffer(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~record_buffer() override {
        if (fd_ >= 0) close(fd_);
    }
    record_buffer(const record_buffer&) = delete;
    record_buffer& operator=(const record_buffer&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool read_failed() const { return read_failed_; }

protected:
    int_type underflow() override {
        ssize_t n;
        do {
            n = ::read(fd_, chunk_, sizeof chunk_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            read_failed_ = n < 0;
            return traits_type::eof();
        }
        setg(chunk_, chunk_, chunk_ + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    int fd_;
    bool read_failed_ = false;
    char chunk_[8192];
};

}  // namespace

std::string read_component_local_version(const std::string& component) {
    const std::string file_name = get_component_local_version_file_name(component);
    record_buffer buffer(file_name);
    std::istream record(&buffer);
    if (!buffer.is_open()) {
        std::cout << "Cannot open local version file: " << file_name << "." << std::endl;
        return VERSION_ZERO;
    }
    std::string version;
    record >> version;
    if (buffer.read_failed()) record.setstate(std::ios::badbit);
    // End of file and "no token" are both an empty version, not an error.
    if (record.bad()) {
        std::cout << "Bad local version file: " << file_name << "." << std::endl;
        return VERSION_ZERO;
    }
    return version;
}

static bool write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

static bool flush_to_storage(int fd) {
#ifdef F_FULLFSYNC
    // On Apple, fsync only reaches the drive's cache; the rename must not outrun the data.
    if (fcntl(fd, F_FULLFSYNC) == 0) return true;
#endif
    return fsync(fd) == 0;
}

// The rename would replace even a record that may not be written, or a directory in its place;
// refuse those as writing the record in place would.
static bool may_overwrite(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    close(fd);
    return true;
}

// Named after this process, so no live writer shares it; one that is already there was left by a dead one.
static int create_temporary(const std::string& path) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && unlink(path.c_str()) == 0) fd = open(path.c_str(), flags, 0666);
    return fd;
}

// The new record is written beside the old one and renamed over it, so that a write
// that fails part-way leaves the installed version intact rather than empty.
bool write_component_local_version(const std::string& component, const std::string& version) {
    const std::string file_name = get_component_local_version_file_name(component);
    if (!may_overwrite(file_name)) return false;
    const std::string temporary = file_name + "." + std::to_string(getpid()) + ".tmp";
    const int fd = create_temporary(temporary);
    if (fd < 0) return false;
    bool written = write_all(fd, version) && flush_to_storage(fd);
    // A failed close can mean the data never reached the file.
    written = close(fd) == 0 && written;
    if (written && std::rename(temporary.c_str(), file_name.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

void clear_component_local_version(const std::string& component) {
    remove_file(get_component_local_version_file_name(component));
}

bool has_initial_run() { return exists(HAS_INITIAL_RUN_FILE_NAME); }

void set_has_initial_run() { make_file(HAS_INITIAL_RUN_FILE_NAME); }

bool startup_went_ok() { return exists(STARTUP_WENT_OK_FILE_NAME); }

void set_startup_went_ok() { make_file(STARTUP_WENT_OK_FILE_NAME); }

void clear_startup_went_ok() { remove_file(STARTUP_WENT_OK_FILE_NAME); }

}  // namespace standalone::util
