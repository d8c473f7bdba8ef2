// Fuzzes reading a version record: any bytes in, exactly the record's first token out.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vexlar/sdk.h>

namespace {

std::string directory;

bool is_space(std::uint8_t byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

// The record's format, written out independently of the stream extraction that reads it.
std::string first_token(const std::uint8_t* data, std::size_t size) {
    std::size_t begin = 0;
    while (begin < size && is_space(data[begin])) ++begin;
    std::size_t end = begin;
    while (end < size && !is_space(data[end])) ++end;
    return std::string(reinterpret_cast<const char*>(data) + begin, end - begin);
}

void remove_directory() {
    std::remove("version-binary.txt");
    rmdir(directory.c_str());
}

}  // namespace

// Records are read relative to the working directory, so the fuzzer works in a directory of its own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char name[] = "/tmp/vexlar-fuzz-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) std::abort();
    directory = name;
    std::atexit(remove_directory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* record = std::fopen("version-binary.txt", "wb");
    if (!record || std::fwrite(data, 1, size, record) != size || std::fclose(record) != 0) std::abort();
    // A regular file always opens and reads, so the answer is the first token and never the VERSION_ZERO fallback.
    if (standalone::util::read_component_local_version(standalone::util::BINARY_COMPONENT) != first_token(data, size))
        std::abort();
    return 0;
}
