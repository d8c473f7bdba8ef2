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

#include "replace_file.h"

namespace standalone::util {

const std::string BINARY_COMPONENT = "binary";
const std::string VERSION_ZERO = "00000000000000000000000000000000";
static const std::string STARTUP_WENT_OK_FILE_NAME = "startup";
// The marker on disk has always been spelt this way; renaming it would re-trigger every first run.
static const std::string HAS_INITIAL_RUN_FILE_NAME = "inital_run";

static std::string get_component_local_version_file_name(const std::string& component) {
    return "version-" + component + ".txt";
}

// The file-system calls would stop at a zero byte and reach a file that the component does not name.
static bool names_a_file(const std::string& component) { return component.find('\0') == std::string::npos; }

// A file name as a message shows it: a zero byte spelt out, so that none reaches the player's terminal.
static std::string printable(const std::string& file_name) {
    std::string shown;
    for (const char byte : file_name) {
        if (byte)
            shown += byte;
        else
            shown += "\\0";
    }
    return shown;
}

// Unformatted, as show_message writes: a width or fill that the game left on the stream stays the game's.
static void print_line(const std::string& line) {
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size())).put('\n').flush();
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
    record_buffer() = default;
    ~record_buffer() override {
        if (fd_ >= 0) close(fd_);
    }
    record_buffer(const record_buffer&) = delete;
    record_buffer& operator=(const record_buffer&) = delete;

    void open(const std::string& path) { fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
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
    int fd_ = -1;
    bool read_failed_ = false;
    char chunk_[8192];
};

}  // namespace

std::string read_component_local_version(const std::string& component) {
    const std::string file_name = get_component_local_version_file_name(component);
    record_buffer buffer;
    if (names_a_file(component)) buffer.open(file_name);
    std::istream record(&buffer);
    if (!buffer.is_open()) {
        print_line("Cannot open local version file: " + printable(file_name) + ".");
        return VERSION_ZERO;
    }
    std::string version;
    record >> version;
    if (buffer.read_failed()) record.setstate(std::ios::badbit);
    // End of file and "no token" are both an empty version, not an error.
    if (record.bad()) {
        print_line("Bad local version file: " + printable(file_name) + ".");
        return VERSION_ZERO;
    }
    return version;
}

bool write_component_local_version(const std::string& component, const std::string& version) {
    return names_a_file(component) && replace_file(get_component_local_version_file_name(component), version);
}

void clear_component_local_version(const std::string& component) {
    if (names_a_file(component)) remove_file(get_component_local_version_file_name(component));
}

bool has_initial_run() { return exists(HAS_INITIAL_RUN_FILE_NAME); }

void set_has_initial_run() { make_file(HAS_INITIAL_RUN_FILE_NAME); }

bool startup_went_ok() { return exists(STARTUP_WENT_OK_FILE_NAME); }

void set_startup_went_ok() { make_file(STARTUP_WENT_OK_FILE_NAME); }

void clear_startup_went_ok() { remove_file(STARTUP_WENT_OK_FILE_NAME); }

}  // namespace standalone::util
