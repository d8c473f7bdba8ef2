# The launch test as a game team meets it: sound and faulty fixture games (sdk_launch_cases) built against a
# fresh install, each test's verdict checked; two configurations tested at once each launch their own build.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DWORK= -DSOURCE_DIR= -DGENERATOR= -DMAKE_PROGRAM= -DCXX= [-DCXX_FLAGS=]
#              -P sdk_launch_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sdk_checks.cmake")

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# Under Ninja, the cases are built for two configurations side by side, as Ninja Multi-Config does.
set(generator "${GENERATOR}")
set(configs "${CONFIG}")
set(config_choice "-DCMAKE_BUILD_TYPE=${CONFIG}")
if(GENERATOR STREQUAL "Ninja")
  set(generator "Ninja Multi-Config")
  set(configs "${CONFIG};Release")
  list(REMOVE_DUPLICATES configs)
  set(config_choice "-DCMAKE_CONFIGURATION_TYPES=${configs}")
endif()
set(cases "${WORK}/cases")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/sdk_launch_cases" -B "${cases}"
  -G "${generator}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}"
  "${config_choice}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_PREFIX_PATH=${prefix}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(config IN LISTS configs)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${cases}" --config "${config}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(work "${cases}/vexlar-launch-test")
set(folder "")
if(generator STREQUAL "Ninja Multi-Config")
  set(folder "/${CONFIG}")
endif()

set(lines "The launcher's own lines:\n")
set(confirm "it must call standalone::util::set_startup_went_ok() once it has started properly")
string(CONCAT warning "Vexlar Error: The game has previously not started up correctly.\n"
                      "If this problem persists, please install the latest version.\n")
set(library "cmp-binary-1.0/game_library.dylib")
set(zero_library "cmp-binary-00000000000000000000000000000000/game_library.dylib")
set(imports "Every import of the game is bound when it is loaded: each symbol it uses must be defined by the game, "
  "a library it links, or the launcher (<vexlar/sdk.h>).\n")
string(CONCAT imports ${imports})

expect_launch_test("${cases}" confirms)
expect_launch_test("${cases}" own_messages)
# Twice: the second run starts from a fresh bundle, not from the markers the first one left.
foreach(run IN ITEMS 1 2)
  expect_launch_test("${cases}" never_confirms "never_confirms: launch 2 of 2: players see the start-up warning.\n"
    "The game did not confirm its start on launch 1: ${confirm}, "
    "or players see this warning at every start after the first.\n"
    "${lines}${warning}Standard output of launch 2 (all of it in ${work}/never_confirms${folder}/launch-2.out):\n"
    "${warning}game: started\ngame: argc=6\n"
    "game: argv[0]=${work}/never_confirms${folder}/Vexlar.app/Contents/MacOS/Vexlar\n"
    "game: argv[1]=--args\ngame: argv[2]=two words\ngame: argv[3]=\ngame: argv[4]=$HOME\n"
    "game: argv[5]=back\\slash\n"
    "game: returning 0\n")
endforeach()
expect_launch_test("${cases}" never_confirms_once "never_confirms_once: launch 1 of 1: the next start warns players.\n"
  "The game did not confirm its start on launch 1, the last one: ${confirm}, or the next start warns players.\n"
  "Standard output of launch 1 (all of it in ${work}/never_confirms_once${folder}/launch-1.out):\n"
  "game: started\ngame: returning 0\n")
expect_launch_test("${cases}" clears_record "clears_record: launch 2 of 2: the launcher lost the game's version.\n"
  "The launcher could not read version-binary.txt, which this test wrote before the first launch: the game "
  "removed or damaged its version record, so the launcher fell back to version 00000000000000000000000000000000.\n"
  "The launcher could not load the game library; the loader says: "
  "${zero_library}: cannot open shared object file: No such file or directory\n"
  "${lines}Cannot open local version file: version-binary.txt.\n"
  "Vexlar Error: Could not load library: ${zero_library}: cannot open shared object file: No such file or directory.\n")
expect_launch_test("${cases}" crashes "crashes: launch 1 of 2: the launch ended abnormally.\n"
  "The launch ended with signal 9 (Killed) instead of exit status 0, without the launcher's error line: "
  "the launcher exits 0 once library_main has returned, whatever it returned, so the game ended the process "
  "itself or crashed, or the launcher could not be started.\n"
  "Standard output of launch 1 (all of it in ${work}/crashes${folder}/launch-1.out):\nnothing\n"
  "(What the game wrote to a buffered stream, printf's or std::cout's, and had not flushed is lost when its "
  "process is ended.)\n")
expect_launch_test("${cases}" unbound_import "unbound_import: launch 1 of 2: players cannot start the game.\n"
  "The launcher could not load the game library; the loader says: "
  "${library}: undefined symbol: vexlar_fixture_missing_symbol\n${imports}"
  "${lines}Vexlar Error: Could not load library: ${library}: undefined symbol: vexlar_fixture_missing_symbol.\n")
# The loader's linkage name, and beside it the name as the game's source spells it.
if(RUNTIME STREQUAL "libc++")
  set(mangled "_ZN10standalone4util19save_cloud_progressERKNSt3__112basic_stringIcNS1_11char_traitsIcEENS1_9allocatorIcEEEE")
else()
  set(mangled "_ZN10standalone4util19save_cloud_progressERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE")
endif()
expect_launch_test("${cases}" unknown_name "unknown_name: launch 1 of 2: players cannot start the game.\n"
  "The launcher could not load the game library; the loader says: ${library}: undefined symbol: ${mangled} "
  "(standalone::util::save_cloud_progress(std::string const&))\n${imports}")
expect_launch_test("${cases}" no_entry "no_entry: launch 1 of 2: players cannot start the game.\n"
  "The game library has no entry: library_main must be defined with C linkage, as "
  "extern \"C\" int library_main(int argc, char** argv) from <vexlar/sdk.h>; "
  "the loader says: ${library}: undefined symbol: library_main\n"
  "${lines}Vexlar Error: Could not find function: ${library}: undefined symbol: library_main.\n")
expect_launch_test("${cases}" hangs "hangs: launch 1 of 1: did not return within 3 s.\n"
  "launch 1 of 1 did not return within 3 s, and the test ended it with every process it started. The launcher "
  "returns once library_main returns: give the game ARGS that make it return once it has started, or the test "
  "a longer TIMEOUT.\n"
  "Standard output of launch 1 (all of it in ${work}/hangs${folder}/launch-1.out):\ngame: started\ngame: hanging\n")

# A helper the game leaves running neither holds the test nor outlives it, in the launch's process group or
# in a session of its own: each is ended, and named by its process id.
foreach(helper IN ITEMS helper daemon)
  expect_launch_test("${cases}" leaves_a_${helper} PASSED
    "leaves_a_${helper}: launch 1 left a process running, which the test ended: ")
  string(REGEX MATCHALL "ended: [0-9]+ vexlar-left-${helper} 600\n" ended "${launch_test_output}")
  if(NOT ended)
    message(FATAL_ERROR "leaves_a_${helper} does not name the helper it ended:\n${launch_test_output}")
  endif()
  foreach(line IN LISTS ended)
    string(REGEX REPLACE "ended: ([0-9]+) .*" "\\1" pid "${line}")
    if(EXISTS "/proc/${pid}/cmdline")
      file(READ "/proc/${pid}/cmdline" command_line)
      if(command_line MATCHES "^vexlar-left-${helper}")
        message(FATAL_ERROR "the helper that leaves_a_${helper} started still runs as process ${pid}")
      endif()
    endif()
  endforeach()
endforeach()

# A long output is kept in its file; the report shows its ends and how much lies between them.
set(shown "")
foreach(line RANGE 1 19)
  string(APPEND shown "game: line ${line}\n")
endforeach()
string(APPEND shown "[... 99962 lines left out ...]\n")
foreach(line RANGE 99982 100000)
  string(APPEND shown "game: line ${line}\n")
endforeach()
expect_launch_test("${cases}" prints_a_lot "prints_a_lot: launch 1 of 1: the next start warns players.\n"
  "The game did not confirm its start on launch 1, the last one: ${confirm}, or the next start warns players.\n"
  "Standard output of launch 1 (all of it in ${work}/prints_a_lot${folder}/launch-1.out):\ngame: started\n${shown}"
  "game: returning 0\n")
file(SIZE "${work}/prints_a_lot${folder}/launch-1.out" size)
if(NOT size EQUAL 1688927)
  message(FATAL_ERROR "the whole output of prints_a_lot is not in its file: ${size} bytes")
endif()

# Each configuration launches its own build: the Release build of this game never confirms its start.
if(generator STREQUAL "Ninja Multi-Config" AND NOT CONFIG STREQUAL "Release")
  foreach(round RANGE 1 3)
    execute_process(
      # Quiet, so that the first writes nothing into the pipe that execute_process sets up to the second.
      COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${cases}" -C "${CONFIG}" -R "^confirms_in_debug$" -Q
              --output-log "${WORK}/debug.log"
      COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${cases}" -C Release -R "^confirms_in_debug$" -Q
              --output-log "${WORK}/release.log"
      RESULTS_VARIABLE results OUTPUT_QUIET ERROR_QUIET)
    if(NOT results STREQUAL "0;8")
      file(READ "${WORK}/debug.log" debug)
      file(READ "${WORK}/release.log" release)
      message(FATAL_ERROR "round ${round} of two configurations at once: ${CONFIG} and Release ended with "
        "${results}, not 0 and 8\n${CONFIG}:\n${debug}\nRelease:\n${release}")
    endif()
  endforeach()
endif()
