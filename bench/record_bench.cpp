// Record-write benchmark: one write_component_local_version, called directly, as Resources fills with other files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <vexlar/sdk.h>

#include "machine.h"

namespace fs = std::filesystem;

namespace {

// Times the SDK's record write in four directories that differ only in which other files they
// hold. main creates and fills them all before timing, then makes one write per shape in each
// round, moving the working directory to the shape first. The times collect in each Shape's ms,
// and their medians are compared with that of the first shape, the empty directory, which must
// therefore stay at index 0.
struct Shape {
    std::string name;
    std::function<std::string(int)> planted;  // the name of the n-th other file, or none
    fs::path directory;
    std::vector<double> ms;
};

// Sixteen zero-padded digits and the terminator fill the buffer exactly: 1 gives
// "0000000000000001".
std::string hex(std::uint64_t value) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

void plant(const fs::path& directory, int count, const std::function<std::string(int)>& name) {
    for (int n = 0; n < count; ++n) {
        // O_EXCL turns a repeated name into an error, so a finished call has created exactly count
        // files rather than fewer.
        const int fd = open((directory / name(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot plant " + name(n) + ": " + std::strerror(errno));
        close(fd);
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int writes = 1000, files = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--writes") == 0) writes = bench::parse_count(argv[i + 1]);
        else if (std::strcmp(argv[i], "--files") == 0) files = bench::parse_count(argv[i + 1]);
        else {
            std::cerr << "usage: " << argv[0] << " [--writes N] [--files N]\n";
            return 2;
        }
    }
    const fs::path root = bench::temporary_root("vexlar-record-bench");
    int status = 0;
    try {
        std::vector<Shape> shapes = {
            {"nothing else", nullptr, {}, {}},
            {"unrelated files", [](int n) { return "asset-" + std::to_string(n) + ".dat"; }, {}, {}},
            {"earlier temporary names", [](int n) { return ".vexlar-1-" + std::to_string(n) + ".tmp"; }, {}, {}},
            // Other records' temporaries: FNV-1a never gives these few multiples of a large odd number here.
            {"temporary names of others",
             [](int n) { return ".vexlar-" + hex((n + 1) * 0x9e3779b97f4a7c15u) + ".tmp"; }, {}, {}},
        };
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            shapes[s].directory = root / std::to_string(s);
            fs::create_directory(shapes[s].directory);
            if (shapes[s].planted) plant(shapes[s].directory, files, shapes[s].planted);
        }
        // The shapes in turn, one write each, so that the disk's moods fall on all of them alike.
        const std::string versions[] = {"1.0", "2.0"};
        // Rounds -10 to -1 warm up and are not recorded. The low bit picks the version, for
        // negative numbers too: -10 writes "1.0" and -9 writes "2.0", so each write in a directory
        // changes the version recorded there.
        for (int write = -10; write < writes; ++write) {
            for (Shape& shape : shapes) {
                // The record is written relative to the working directory, so this switch selects
                // the shape; it stays outside the timed span.
                fs::current_path(shape.directory);
                const auto start = std::chrono::steady_clock::now();
                const bool written = standalone::util::write_component_local_version("binary", versions[write & 1]);
                const auto end = std::chrono::steady_clock::now();
                if (!written) throw std::runtime_error("a write returned false in " + shape.name);
                if (write >= 0) shape.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            }
        }
        fs::current_path(root);
        std::cout << "machine: " << bench::machine() << "\n"
                  << "per write: median of " << writes << " calls of write_component_local_version, shapes in turn\n\n";
        const double empty = median(shapes[0].ms);
        bool flat = true;
        std::printf("%-28s %8s %10s %9s\n", "Resources holds", "files", "median ms", "vs empty");
        for (const Shape& shape : shapes) {
            const double ms = median(shape.ms);
            // Once false, flat stays false: with 0.2 ms for the empty directory, 0.3 passes and
            // 0.5 does not. The verdict changes the printed text, not the exit status.
            flat = flat && ms <= 2 * empty;
            std::printf("%-28s %8d %10.3f %9.2f\n", shape.name.c_str(), shape.planted ? files : 0, ms, ms / empty);
        }
        std::cout << (flat ? "\nflat: every shape within twice" : "\nNOT flat: a shape costs more than twice")
                  << " the cost in a directory holding nothing else\n";
    } catch (const std::exception& error) {
        std::cerr << "record_bench: " << error.what() << std::endl;
        status = 1;
    }
    std::error_code ignored;
    // An exception can leave the process inside a shape's directory, so it moves out before root
    // is deleted. The error_code overloads keep a failed cleanup from throwing and hiding status.
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(root, ignored);
    return status;
}
