# Installs the project, checks the installed bundle against the build tree's, then builds a game
# against the installed SDK, places it into the installed bundle with the shipped helper and launches it,
# and runs the launch tests of that game and of the sound and faulty games in sdk_launch_cases.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DWORK= -DCONSUMER= -DGENERATOR= -DMAKE_PROGRAM= -DCXX= -DMINIMUM_SYSTEM=
#        [-DCXX_FLAGS=] -P sdk_package_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sdk_checks.cmake")

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
set(installed "${prefix}/Vexlar.app")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

expect_installed_bundle("${installed}" "${MINIMUM_SYSTEM}")
foreach(file IN ITEMS include/vexlar/sdk.h)
  expect_same_file("${prefix}/${file}" "${CMAKE_CURRENT_LIST_DIR}/../${file}")
endforeach()
foreach(file IN ITEMS Contents/Info.plist Contents/MacOS/Vexlar
                      Contents/Resources/cmp-binary-1.0/game_library.dylib
                      Contents/Resources/cmp-binary-1.1/game_library.dylib)
  expect_same_file("${installed}/${file}" "${BUILD_DIR}/Vexlar.app/${file}")
endforeach()

# The build tree's bundle as a fresh build leaves it, whatever launches have done to it since.
set(built "${WORK}/built/Vexlar.app")
file(COPY "${BUILD_DIR}/Vexlar.app" DESTINATION "${WORK}/built")
file(REMOVE "${built}/Contents/Resources/inital_run" "${built}/Contents/Resources/startup")
file(WRITE "${built}/Contents/Resources/version-binary.txt" "1.0")

# The demo workflow's three launches, in both bundles.
foreach(step IN ITEMS "1.0;--player;demo" "1.0;--install-version;1.1" "1.1;--player;demo")
  list(POP_FRONT step version)
  launch("${installed}" installed_out ${step})
  launch("${built}" built_out ${step})
  string(REPLACE "${built}" "${installed}" built_out "${built_out}")
  if(NOT installed_out MATCHES "^Demo game ${version} started" OR NOT installed_out STREQUAL built_out)
    message(FATAL_ERROR "launch with '${step}': the installed bundle printed\n${installed_out}\n"
                        "the build tree's printed\n${built_out}")
  endif()
endforeach()

# A game team's project against the installed SDK, built as the launcher was (32-bit, sanitizers);
# the helper records its version as current.
set(configure "${CMAKE_COMMAND}" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_PREFIX_PATH=${prefix}")
set(configure_consumer ${configure} -S "${CONSUMER}")

function(build_project source binary)
  execute_process(COMMAND ${configure} -S "${source}" -B "${binary}" ${ARGN} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${binary}" --config "${CONFIG}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# A version the launcher would read only the first word of is refused before the bundle is touched,
# whichever of the six white-space bytes splits it.
string(ASCII 11 vertical_tab)
string(ASCII 12 form_feed)
foreach(space IN ITEMS " " "\t" "\r" "\n" "${vertical_tab}" "${form_feed}")
  string(HEX "${space}" byte)
  execute_process(COMMAND ${configure_consumer} -B "${WORK}/refused" "-DGAME_VERSION=2.0${space}beta"
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${WORK}/refused")
  string(REGEX REPLACE "[ \t\r\n${vertical_tab}${form_feed}]+" " " errors "${errors}")
  if(NOT failed OR NOT errors MATCHES "version '2.0 beta' contains white space")
    message(FATAL_ERROR "a version split by the byte 0x${byte} was not refused:\n${errors}")
  endif()
endforeach()
expect_content("${installed}/Contents/Resources/version-binary.txt" "1.1")
build_project("${CONSUMER}" "${WORK}/consumer")
expect_content("${installed}/Contents/Resources/version-binary.txt" "2.0")
expect_launch_test("${WORK}/consumer" sdk_game_launch)

# The game records 1.1 and confirms; the next launch starts 1.1 without the warning.
launch("${installed}" out --record 1.1)
expect_equal("${out}" "sdk game: running cmp-binary-2.0, not the first run\n" "the game built against the SDK")
expect_content("${installed}/Contents/Resources/version-binary.txt" "1.1")
launch("${installed}" out)
expect_equal("${out}" "Demo game 1.1 started with 1 arguments:\n  [0] ${installed}/Contents/MacOS/Vexlar\nStart confirmed.\n"
  "the launch after the game built against the SDK")

# Each fault a launch test exists for gives its verdict and the launcher's lines; sound games pass,
# whatever their own messages say.
set(lines "The launcher's own lines:\n")
set(confirm "it must call standalone::util::set_startup_went_ok() once it has started properly")
string(CONCAT warning "Vexlar Error: The game has previously not started up correctly.\n"
                      "If this problem persists, please install the latest version.\n")
set(library "cmp-binary-1.0/game_library.dylib")
set(zero_library "cmp-binary-00000000000000000000000000000000/game_library.dylib")
set(cases "${WORK}/launch_cases")
build_project("${CMAKE_CURRENT_LIST_DIR}/sdk_launch_cases" "${cases}")
expect_launch_test("${cases}" confirms)
expect_launch_test("${cases}" own_messages)
# Twice: the second run starts from a fresh bundle, not from the markers the first one left.
foreach(run IN ITEMS 1 2)
  expect_launch_test("${cases}" never_confirms "never_confirms: launch 2 of 2 failed.\n"
    "The game did not confirm its start on launch 1: ${confirm}, "
    "or players see this warning at every start after the first.\n"
    "${lines}${warning}Standard output of launch 2:\n${warning}game: started\ngame: argc=5\n"
    "game: argv[0]=${cases}/vexlar-launch-test/never_confirms/Vexlar.app/Contents/MacOS/Vexlar\n"
    "game: argv[1]=--args\ngame: argv[2]=two words\ngame: argv[3]=$HOME\ngame: argv[4]=back\\slash\n"
    "game: returning 0\n")
endforeach()
expect_launch_test("${cases}" never_confirms_once "never_confirms_once: launch 1 of 1 failed.\n"
  "The game did not confirm its start on launch 1, the last one: ${confirm}, or the next start warns players.\n"
  "Standard output of launch 1:\ngame: started\ngame: returning 0\n")
expect_launch_test("${cases}" clears_record "clears_record: launch 2 of 2 failed.\n"
  "The launcher could not read version-binary.txt, which this test wrote before the first launch: the game "
  "removed or damaged its version record, so the launcher fell back to version 00000000000000000000000000000000.\n"
  "The launcher could not load the game library; the loader says: "
  "${zero_library}: cannot open shared object file: No such file or directory\n"
  "${lines}Cannot open local version file: version-binary.txt.\n"
  "Vexlar Error: Could not load library: ${zero_library}: cannot open shared object file: No such file or directory.\n")
expect_launch_test("${cases}" crashes "crashes: launch 1 of 2 failed.\n"
  "The launch ended with \"Subprocess killed\" instead of exit status 0, without the launcher's error line: "
  "the launcher exits 0 once library_main has returned, whatever it returned, so the game ended the process "
  "itself or crashed, or the launcher could not be started.\n"
  "Standard output of launch 1:\nnothing\n")
expect_launch_test("${cases}" unbound_import "unbound_import: launch 1 of 2 failed.\n"
  "The launcher could not load the game library; the loader says: "
  "${library}: undefined symbol: vexlar_fixture_missing_symbol\n"
  "Every import of the game is bound when it is loaded: each symbol it uses must be defined by the game, "
  "a library it links, or the launcher (<vexlar/sdk.h>).\n"
  "${lines}Vexlar Error: Could not load library: ${library}: undefined symbol: vexlar_fixture_missing_symbol.\n")
expect_launch_test("${cases}" no_entry "no_entry: launch 1 of 2 failed.\n"
  "The game library has no entry: library_main must be defined with C linkage, as "
  "extern \"C\" int library_main(int argc, char** argv) from <vexlar/sdk.h>; "
  "the loader says: ${library}: undefined symbol: library_main\n"
  "${lines}Vexlar Error: Could not find function: ${library}: undefined symbol: library_main.\n")

# A build for another system, as a toolchain file for the Apple bundle configures it on Linux, cannot run
# its launcher here: its launch tests say so and are skipped.
execute_process(COMMAND ${configure} -S "${CMAKE_CURRENT_LIST_DIR}/sdk_launch_cases" -B "${WORK}/launch_cases_darwin"
  -DCMAKE_SYSTEM_NAME=Darwin OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
expect_launch_test("${WORK}/launch_cases_darwin" unbound_import SKIPPED
  "Skipped: the launcher of this Darwin cross build cannot run on this ${CMAKE_HOST_SYSTEM_NAME} machine "
  "and no CMAKE_CROSSCOMPILING_EMULATOR is set; run the launch test where the launcher runs.\n")
