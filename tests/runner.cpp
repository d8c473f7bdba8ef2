// A real Vexlar.app in a temporary directory, with fixture game libraries, and the launcher run in it.
#include "runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vexlar_test {

namespace {

// Builds a throwaway application bundle, lets a test fill and inspect its Resources directory, and
// runs the launcher there as a child process. Paths passed to the bundle's file methods are
// relative to that directory, whose own path can be padded to an exact byte length. A launch
// blocks until the child has closed both output pipes and exited, then returns its output and exit
// status. When privileges are dropped, the bundle's files may change owner for the run and go back
// to root afterwards. Destroying the bundle deletes the tree.
constexpr uid_t UNPRIVILEGED_ID = 65534;  // nobody

// mkdtemp creates the directory with mode 0700, so read and search are opened to others: hand_over
// leaves the root itself alone, and an unprivileged launcher must still get through it. The
// canonical path has no symbolic links, so its length is the real one.
fs::path make_temporary_root() {
    std::string name = (fs::temp_directory_path() / "vexlar-test-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    fs::permissions(name, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return fs::canonical(name);
}

// Pads with directories of at most 200 bytes so that `tail`, appended below them, makes a path of `length` bytes.
fs::path padded(const fs::path& root, const std::string& tail, std::size_t length) {
    std::string path = root.string();
    const std::size_t fixed = path.size() + tail.size();
    if (length == 0) return path + tail;
    // The shortest possible padding is "/d", two bytes.
    if (length < fixed + 2) throw std::invalid_argument("path length too small");
    std::size_t pad = length - fixed;  // bytes of "/name" segments still to add
    while (pad > 0) {
        std::size_t segment = pad > 201 ? 201 : pad;
        // With 202 bytes to add, a first segment of 201 would leave 1, so it takes 200 and the
        // last 2 become "/d".
        if (pad - segment == 1) segment -= 1;  // never leave a lone "/"
        path += "/" + std::string(segment - 1, 'd');
        pad -= segment;
    }
    return path + tail;
}

// Gives everything below root, links themselves included, to one user.
void hand_over(const fs::path& root, uid_t user) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (lchown(entry.path().c_str(), user, user) != 0) throw std::runtime_error("lchown failed");
}

// Does one read per call, so it can't block after poll has reported the descriptor. End of file or
// a real error clears `open`; an interrupted read leaves it set for another round.
void drain(int fd, std::string& into, bool& open) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        open = false;
    }
}

}  // namespace

fs::path fixture(const std::string& name) { return fs::path(VEXLAR_FIXTURES) / (name + ".dylib"); }

bool running_as_root() { return geteuid() == 0; }

Bundle::Bundle(std::size_t resources_length) : root_(make_temporary_root()) {
    resources_ = padded(root_, "/Vexlar.app/Contents/Resources", resources_length);
    executable_ = resources_.parent_path() / "MacOS" / "Vexlar";
    fs::create_directories(resources_);
    fs::create_directories(executable_.parent_path());
    fs::copy_file(VEXLAR_LAUNCHER, executable_);
}

Bundle::~Bundle() {
    std::error_code ignored;
    // A Resources directory left without write permission would stop its entries from being
    // removed. Errors go to `ignored` because a destructor must not throw.
    fs::permissions(resources_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

void Bundle::install(const std::string& fixture_name, const std::string& version, const std::string& component) const {
    const fs::path directory = resources_ / ("cmp-" + component + "-" + version);
    fs::create_directories(directory);
    fs::copy_file(fixture(fixture_name), directory / "game_library.dylib", fs::copy_options::overwrite_existing);
}

void Bundle::write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(resources_ / relative, std::ios::binary) << bytes;
}

// A file that can't be opened reads as an empty string; has() tells a missing file from an empty
// one.
std::string Bundle::read(const std::string& relative) const {
    std::ifstream file(resources_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Bundle::has(const std::string& relative) const {
    std::error_code ignored;
    // Looks at the link itself, so a dangling symbolic link still counts as present.
    return fs::symlink_status(resources_ / relative, ignored).type() != fs::file_type::not_found;
}

std::set<std::string> Bundle::files() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(resources_)) {
        // Lexically: fs::relative would resolve a symbolic link to its target's name.
        std::string name = entry.path().lexically_relative(resources_).string();
        // is_directory() follows links, hence the second test: a link to a directory is listed
        // without the slash, and the iterator doesn't descend into it.
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        found.insert(name);
    }
    return found;
}

Launch Bundle::launch(const std::vector<std::string>& args, const LaunchOptions& options) const {
    const bool drop_privileges = options.unprivileged && running_as_root();
    const bool hand_over_bundle = drop_privileges && !options.keep_owners;
    if (hand_over_bundle) hand_over(root_, UNPRIVILEGED_ID);

    // A wrapper (a checker such as valgrind) runs the launcher; the launcher still sees its own argv[0].
    std::vector<std::string> words;
    if (const char* wrapper = std::getenv("VEXLAR_LAUNCH_WRAPPER")) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;) words.push_back(word);
    }
    words.insert(words.end(), options.through.begin(), options.through.end());
    const bool wrapped = !words.empty();
    // Index of the launcher's own path, after any wrapper and `through` words; the fexecve branch
    // starts argv here and so skips them.
    const std::size_t launcher_word = words.size();
    words.push_back(executable_.string());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that launches started at the same time from other threads do not hold these open.
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // The copies made by dup2 don't inherit close-on-exec, so they survive the exec while the
        // original pipe ends go away.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        if (options.file_size_limit != RLIM_INFINITY) {
            // An ignored signal stays ignored across exec, so a write past the limit then fails
            // with EFBIG instead of killing the launcher.
            signal(SIGXFSZ, options.killed_past_file_size_limit ? SIG_DFL : SIG_IGN);
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
        // Groups go first and the user last, since after setuid the process may no longer change
        // its groups.
        if (drop_privileges && (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED_ID) != 0 ||
                                setuid(UNPRIVILEGED_ID) != 0))
            _exit(125);
        if (options.executable_fd >= 0)
            fexecve(options.executable_fd, argv.data() + launcher_word, environ);
        else if (wrapped)
            execvp(argv[0], argv.data());
        else
            execv(argv[0], argv.data());
        // Reached only when exec fails. _exit keeps the child from running the test process's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    // While the parent held these write ends, the reads below would never see end of file.
    close(out[1]);
    close(err[1]);

    Launch result{};
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        // Both pipes are watched together, since a child blocked on one full pipe would never
        // finish the other. poll skips an entry whose descriptor is -1.
        pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (fds[0].revents) drain(out[0], result.out, out_open);
        if (fds[1].revents) drain(err[0], result.err, err_open);
    }
    close(out[0]);
    close(err[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Files the launcher created are included, so the whole tree below the root belongs to root
    // again.
    if (hand_over_bundle) hand_over(root_, 0);
    return result;
}

}  // namespace vexlar_test
