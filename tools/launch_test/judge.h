// What players would meet at one launch, told from the launcher's exit and its own lines in the output.
#ifndef VEXLAR_LAUNCH_TEST_JUDGE_H
#define VEXLAR_LAUNCH_TEST_JUDGE_H

#include <string>

#include "launch.h"
#include "output.h"

namespace launch_test {

struct Launched {
    int number, of;
    int timeout_seconds;
    bool warning_due;  // a launch ran before and none confirmed since: the launcher must warn
    Outcome outcome;
    Printed out;
};

struct Verdict {
    std::string headline;  // empty: nothing a player would meet
    std::string reasons;   // one paragraph each, what the game must mend
    std::string said;      // the launcher's own lines, as they came
};

Verdict judge(const Launched& launch);

// The names in a loader's text that are C++ linkage names, each followed by its demangled form.
std::string with_demangled_names(const std::string& text);

extern const std::string CONFIRM;

}  // namespace launch_test

#endif
