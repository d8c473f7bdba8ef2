// What a launch printed, read back from its file a screenful at a time, however much it printed.
#include "output.h"

#include <deque>
#include <fstream>
#include <vector>

namespace launch_test {

namespace {

constexpr std::size_t END_BYTES = 64 << 10;
constexpr std::size_t LINES_EACH_END = 20;
constexpr std::uintmax_t LINE_BYTES = 1000;

// Only the position is kept, so a scan holds at most a few dozen of these however long the lines
// are; show() rereads the text.
struct Line {
    std::uintmax_t offset, length;
    bool ended;  // by a newline
};

std::string read_at(std::ifstream& file, std::uintmax_t offset, std::uintmax_t length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // A read that hit the end leaves the stream failed, as the scan in excerpt() does, and seekg()
    // would then do nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(length));
    // Cuts the string to what was really read, which is empty if the file did not open.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

std::string show(std::ifstream& file, const Line& line) {
    const std::uintmax_t shown = line.length < LINE_BYTES ? line.length : LINE_BYTES;
    std::string text = read_at(file, line.offset, shown);
    // A line of 1500 bytes shows its first 1000, then " [500 more bytes]".
    if (shown < line.length) text += " [" + std::to_string(line.length - shown) + " more bytes]";
    return text + (line.ended ? "\n" : " [no newline at the end]\n");
}

}  // namespace

Printed read_printed(const std::filesystem::path& path) {
    Printed printed;
    printed.file = path;
    std::error_code ignored;
    printed.bytes = std::filesystem::file_size(path, ignored);
    // file_size() returns this value on error; kept, it would pass for a huge file.
    if (printed.bytes == static_cast<std::uintmax_t>(-1)) printed.bytes = 0;
    std::ifstream file(path, std::ios::binary);
    const std::uintmax_t end = printed.bytes < END_BYTES ? printed.bytes : END_BYTES;
    printed.head = read_at(file, 0, end);
    // Head and tail overlap between 64 and 128 KiB: at 100 KiB the tail starts at 36 KiB.
    printed.tail = read_at(file, printed.bytes - end, end);
    return printed;
}

std::string excerpt(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<Line> first;
    std::deque<Line> last;
    std::uintmax_t lines = 0, offset = 0, start = 0;
    const auto finish = [&](std::uintmax_t end, bool ended) {
        const Line line{start, end - start, ended};
        ++lines;
        if (first.size() < LINES_EACH_END) {
            first.push_back(line);
        } else {
            last.push_back(line);
            if (last.size() > LINES_EACH_END) last.pop_front();
        }
    };
    std::vector<char> chunk(END_BYTES);
    // The last, partly filled chunk fails the read but still has bytes to scan, hence the gcount()
    // test.
    while (file.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || file.gcount() > 0) {
        const std::size_t got = static_cast<std::size_t>(file.gcount());
        for (std::size_t i = 0; i < got; ++i)
            if (chunk[i] == '\n') {
                finish(offset + i, true);
                // Kept across chunks, so a line may span several.
                start = offset + i + 1;
            }
        offset += got;
    }
    // After a final newline start equals offset, so no empty line is added.
    if (start < offset) finish(offset, false);
    if (lines == 0) return "nothing\n";

    std::string text;
    for (const Line& line : first) text += show(file, line);
    // 50 lines leave out 10; 25 leave out none, as last holds just 5.
    const std::uintmax_t left_out = lines - first.size() - last.size();
    if (left_out > 0) text += "[... " + std::to_string(left_out) + " lines left out ...]\n";
    for (const Line& line : last) text += show(file, line);
    return text;
}

}  // namespace launch_test
