// What players would meet at one launch, told from the launcher's exit and its own lines in the output.
#include "judge.h"

#include <cxxabi.h>
#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace launch_test {

// Turns one finished launch into a verdict by matching the launcher's fixed messages against the
// captured output and then weighing how the process ended. Checks run from the start of the output
// to its end: lost version record, start-up warning, then the error that closed the run. Each
// finding adds a paragraph, while the first one alone sets the headline, and an empty headline
// means the launch passed. Loader errors also go through the linkage-name helpers, so that the C++
// symbols in them can be read.
const std::string CONFIRM = "it must call standalone::util::set_startup_went_ok() once it has started properly";

namespace {

// Compared byte for byte with the launcher's output, as are the texts below: a change of wording
// in the launcher must be repeated here, or the fault goes unrecognised.
const std::string RECORD_MESSAGES[] = {"Cannot open local version file: version-binary.txt.\n",
                                       "Bad local version file: version-binary.txt.\n"};
const std::string WARNING =
    "Vexlar Error: The game has previously not started up correctly.\n"
    "If this problem persists, please install the latest version.\n";
const std::string NO_RESOURCES = "Vexlar Error: Error switching to working directory.\n";
// This form and the next stop where the loader's own text begins; find_error takes what follows as
// the reason.
const std::string LOAD_ERROR = "Vexlar Error: Could not load library: ";
const std::string LOOKUP_ERROR = "Vexlar Error: Could not find function: ";

#ifdef _LIBCPP_VERSION
// The macro comes from libc++'s own headers, so this test has to stay below the standard includes.
// It tells which library this tool is built with, and that is taken to be the launcher's too.
const char* const RUNTIME = "libc++";
#else
const char* const RUNTIME = "libstdc++";
#endif

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // Stepping past the inserted text keeps a replacement that contains the search text from being
    // replaced again. The search text must not be empty, or the loop would never end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

std::string demangled(const std::string& name) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                      std::free);
    if (status != 0 || !text) return "";
    std::string shown = text.get();
    for (const char* spelling :
         {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >",
          "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >",
          "std::basic_string<char, std::char_traits<char>, std::allocator<char> >"})
        replace_all(shown, spelling, "std::string");
    return shown;
}

// The cast matters for bytes above 127, as in UTF-8 paths: isalnum is undefined for negative
// values.
bool is_name_byte(char byte) { return std::isalnum(static_cast<unsigned char>(byte)) || byte == '_'; }

// The standard library whose strings a linkage name holds, when it is not the launcher's.
std::string foreign_runtime(const std::string& text) {
    // These are the manglings of the inline namespaces std::__1 and std::__cxx11, which mark the
    // strings of libc++ and libstdc++.
    const bool libcxx = text.find("St3__1") != std::string::npos;
    const bool libstdcxx = text.find("NSt7__cxx11") != std::string::npos;
    if (libcxx && std::strcmp(RUNTIME, "libc++") != 0) return "libc++";
    if (libstdcxx && std::strcmp(RUNTIME, "libstdc++") != 0) return "libstdc++";
    return "";
}

// From the last line that starts with the error's form to the end: the loader's text may span lines.
bool find_error(const Printed& out, const std::string& form, std::string& line, std::string& reason) {
    // The added newline lets a form on the very first line match. It is left out when the tail is
    // cut from longer output, whose first bytes may be the middle of a line.
    const std::string text = (out.tail_is_all() ? "\n" : "") + out.tail;
    const std::size_t at = text.rfind("\n" + form);
    if (at == std::string::npos) return false;
    line = text.substr(at + 1);
    // The error must be the last thing printed. The length check keeps the closing ".\n" from
    // overlapping the form: "Vexlar Error: Could not load library: x.\n" yields the reason "x".
    if (line.size() < form.size() + 2 || line.compare(line.size() - 2, 2, ".\n") != 0) return false;
    reason = line.substr(form.size(), line.size() - form.size() - 2);
    return true;
}

std::string ending(const Outcome& outcome) {
    if (outcome.exited) return "exit status " + std::to_string(outcome.status);
    const char* name = strsignal(outcome.signal);
    return "signal " + std::to_string(outcome.signal) + (name ? std::string(" (") + name + ")" : "");
}

}  // namespace

std::string with_demangled_names(const std::string& text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        // Mach-O spells every name with one more underscore in front: dyld's texts say __ZN….
        const std::size_t mangled = text.compare(at, 3, "__Z") == 0 ? at + 1 : at;
        // A name counts only at a word's start, so the "_Z" inside "foo_Z3barv" is left alone.
        const bool starts_name = text.compare(mangled, 2, "_Z") == 0 && (at == 0 || !is_name_byte(text[at - 1]));
        std::size_t end = at;
        if (starts_name)
            while (end < text.size() && is_name_byte(text[end])) ++end;
        const std::string name = text.substr(at, end - at);
        const std::string plain = starts_name ? demangled(text.substr(mangled, end - mangled)) : "";
        // Text that is no name, or does not demangle, is copied a byte at a time. Otherwise the
        // original spelling stays, with its meaning behind it: "_Z3foov" becomes "_Z3foov
        // (foo())".
        if (plain.empty()) {
            shown += text[at++];
            continue;
        }
        shown += name + " (" + plain + ")";
        at = end;
    }
    return shown;
}

Verdict judge(const Launched& launch) {
    Verdict verdict;
    const Outcome& outcome = launch.outcome;
    const auto fault = [&](const std::string& headline, const std::string& reason) {
        if (verdict.headline.empty()) verdict.headline = headline;
        verdict.reasons += reason + "\n";
    };
    const std::string number = std::to_string(launch.number) + " of " + std::to_string(launch.of);

    if (!outcome.started) {
        fault("the launcher could not be started", "The test could not start the launcher: " + outcome.error + ".");
        return verdict;
    }
    // No return here: the start of the output can still show a lost record or a due warning, which
    // are reported along with the timeout.
    if (outcome.timed_out)
        fault("did not return within " + std::to_string(launch.timeout_seconds) + " s",
              "launch " + number + " did not return within " + std::to_string(launch.timeout_seconds) +
                  " s, and the test ended it with every process it started. The launcher returns once "
                  "library_main returns: give the game ARGS that make it return once it has started, or the "
                  "test a longer TIMEOUT.");

    std::string rest = launch.out.head;
    bool record_lost = false;
    for (const std::string& message : RECORD_MESSAGES) {
        if (!starts_with(rest, message)) continue;
        record_lost = true;
        verdict.said += message;
        // Removing the message brings whatever the launcher printed next to the front, where the
        // warning is looked for.
        rest.erase(0, message.size());
        fault("the launcher lost the game's version",
              "The launcher could not read version-binary.txt, which this test wrote before the first launch: the "
              "game removed or damaged its version record, so the launcher fell back to version "
              "00000000000000000000000000000000.");
    }
    // The markers seen before the launch decide this fault, not the output; the text found only
    // adds to the quoted lines. Launch 2 thus blames launch 1.
    if (launch.warning_due) {
        if (starts_with(rest, WARNING)) verdict.said += WARNING;
        fault("players see the start-up warning",
              "The game did not confirm its start on launch " + std::to_string(launch.number - 1) + ": " + CONFIRM +
                  ", or players see this warning at every start after the first.");
    }
    // After a timeout the exit status comes from the test's own kill and says nothing about the
    // game.
    if (outcome.timed_out) return verdict;

    std::string line, reason;
    // A game can exit with 255 as well, so the branches below also ask for the launcher's own
    // line; without one, the case falls through to the abnormal ending.
    const bool failed = outcome.exited && outcome.status == 255;
    if (failed && launch.out.head == NO_RESOURCES) {
        verdict.said += NO_RESOURCES;
        fault("players cannot start the game",
              "The launcher could not make the bundle's Contents/Resources its working directory: its path, with "
              "the test's work directory, needs more than 1023 bytes, or it may not be entered.");
    } else if (failed && find_error(launch.out, LOAD_ERROR, line, reason)) {
        verdict.said += line;
        std::string hint;
        // After a lost record the library is looked for under another version; imports are not the fault.
        if (!record_lost)
            hint = "\nEvery import of the game is bound when it is loaded: each symbol it uses must be defined by "
                   "the game, a library it links, or the launcher (<vexlar/sdk.h>).";
        // Looks at the raw reason, because demangling shortens both libraries' strings to
        // std::string and so loses the difference.
        const std::string runtime = foreign_runtime(reason);
        if (!runtime.empty())
            hint += "\nThe game was built against " + runtime + " and the launcher against " + RUNTIME +
                    ": strings cross between them, so build the game with " + RUNTIME + ".";
        fault("players cannot start the game", "The launcher could not load the game library; the loader says: " +
                                                   with_demangled_names(reason) + hint);
    } else if (failed && find_error(launch.out, LOOKUP_ERROR, line, reason)) {
        verdict.said += line;
        fault("players cannot start the game",
              "The game library has no entry: library_main must be defined with C linkage, as extern \"C\" int "
              "library_main(int argc, char** argv) from <vexlar/sdk.h>; the loader says: " +
                  with_demangled_names(reason));
    } else if (!outcome.exited || outcome.status != 0) {
        fault("the launch ended abnormally",
              "The launch ended with " + ending(outcome) +
                  " instead of exit status 0, without the launcher's error line: the launcher exits 0 once "
                  "library_main has returned, whatever it returned, so the game ended the process itself or "
                  "crashed, or the launcher could not be started.");
    }
    return verdict;
}

}  // namespace launch_test
