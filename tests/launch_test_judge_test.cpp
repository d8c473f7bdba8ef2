// The launch test's verdicts on what a launch printed and how it ended, for cases a real launch seldom shows.
#include <gtest/gtest.h>

#include <string>

#include "judge.h"

namespace {

using namespace launch_test;

// A C++ symbol keeps its raw spelling and gains the readable one in parentheses, with one or two
// leading underscores. Text that merely resembles a mangled name, such as "_Znot_a_name", and
// plain C names must come back unchanged.
TEST(LaunchTestJudge, LoaderNamesAreShownDemangledBesideTheRawText) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"undefined symbol: _ZN10standalone4util19set_startup_went_okEv",
         "undefined symbol: _ZN10standalone4util19set_startup_went_okEv (standalone::util::set_startup_went_ok())"},
        // dyld's spelling, with the Mach-O underscore in front.
        {"Symbol not found: __ZN10standalone4util15has_initial_runEv",
         "Symbol not found: __ZN10standalone4util15has_initial_runEv (standalone::util::has_initial_run())"},
        {"undefined symbol: vexlar_fixture_missing_symbol", "undefined symbol: vexlar_fixture_missing_symbol"},
        {"a_Zebra and _Znot_a_name", "a_Zebra and _Znot_a_name"},
    };
    for (const auto& c : cases) EXPECT_EQ(with_demangled_names(c.text), c.shown) << c.text;
}

// Status 255 with the launcher's own message is an ordinary exit, so the verdict must rest on what
// was printed.
TEST(LaunchTestJudge, ALauncherThatCannotEnterItsResourcesIsNoCrash) {
    Launched launch{};
    launch.number = launch.of = 1;
    launch.outcome.started = launch.outcome.exited = true;
    launch.outcome.status = 255;
    // The output is short enough for head and tail to hold all of it, and bytes is set to that
    // same length.
    launch.out.head = launch.out.tail = "Vexlar Error: Error switching to working directory.\n";
    launch.out.bytes = launch.out.head.size();
    const Verdict verdict = judge(launch);
    EXPECT_EQ(verdict.headline, "players cannot start the game");
    EXPECT_EQ(verdict.said, launch.out.head);
    // Looks for the phrase anywhere in the reasons, so the text around it may change without
    // breaking the test.
    EXPECT_NE(verdict.reasons.find("could not make the bundle's Contents/Resources its working directory"),
              std::string::npos)
        << verdict.reasons;
}

}  // namespace
