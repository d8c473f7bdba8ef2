# Calls of the SDK's helpers that a team gets wrong: each stops the configure with a message that names the
# argument and the rule.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DWORK= -DGENERATOR= -DMAKE_PROGRAM= -DCXX= [-DCXX_FLAGS=] -P sdk_calls_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(WRITE "${WORK}/identifier.plist" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
  "\t<key>CFBundleIdentifier</key>\n\t<string>org.example.other</string>\n</dict>\n</plist>\n")

# The configure of the call must fail, and its error must hold the message.
function(expect_refused call message)
  file(WRITE "${WORK}/call.cmake" "${call}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/sdk_calls" -B "${WORK}/calls"
    -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCALL=${WORK}/call.cmake"
    OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE failed)
  string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
  string(FIND "${errors}" "${message}" at)
  if(NOT failed OR at EQUAL -1)
    message(FATAL_ERROR "the call\n  ${call}\nwas to stop the configure saying\n  ${message}\nIt said:\n${errors}")
  endif()
endfunction()

set(plain "must be a plain file name, without '/' or '\\', and not '.' or '..'")
expect_refused("vexlar_add_launch_test(../x GAME game)" "vexlar_add_launch_test(../x): the test name '../x' ${plain}")
expect_refused("vexlar_add_launch_test(a/b GAME game)" "the test name 'a/b' ${plain}")
expect_refused("vexlar_add_launch_test(.. GAME game)" "the test name '..' ${plain}")
expect_refused("vexlar_add_launch_test(\"\" GAME game)" "the test name '' ${plain}")
expect_refused("vexlar_add_launch_test(t GAME game FOO 1)" "vexlar_add_launch_test(t): unknown argument 'FOO'")
expect_refused("vexlar_add_launch_test(t GAME game TIMEOUT)" "vexlar_add_launch_test(t): TIMEOUT needs a value")
expect_refused("vexlar_add_launch_test(t GAME game TIMEOUT 0)"
  "vexlar_add_launch_test(t): TIMEOUT must be a positive whole number up to 99999, not '0'")
expect_refused("vexlar_add_launch_test(t GAME game TIMEOUT 99999999999999999999)"
  "vexlar_add_launch_test(t): TIMEOUT must be a positive whole number up to 99999, not '99999999999999999999'")
expect_refused("vexlar_add_launch_test(t GAME game LAUNCHES two)"
  "vexlar_add_launch_test(t): LAUNCHES must be a positive whole number up to 99999, not 'two'")
expect_refused("vexlar_add_launch_test(t)" "vexlar_add_launch_test(t): GAME is required")
expect_refused("vexlar_add_launch_test(t GAME nothing)" "vexlar_add_launch_test(t): GAME nothing is no target")
expect_refused("vexlar_add_launch_test(t GAME archive)"
  "vexlar_add_launch_test(t): GAME archive is a STATIC_LIBRARY; the launcher loads a MODULE or SHARED library")

expect_refused("vexlar_add_bundle(B VERSION 1.0)" "vexlar_add_bundle(B): IDENTIFIER is required")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b)" "vexlar_add_bundle(B): VERSION is required")
foreach(identifier IN ITEMS org.example/b org..b .org.b "org b" org_b)
  expect_refused("vexlar_add_bundle(B IDENTIFIER \"${identifier}\" VERSION 1.0)"
    "vexlar_add_bundle(B): IDENTIFIER '${identifier}' is no bundle identifier: letters, digits, hyphens and periods")
endforeach()
foreach(version IN ITEMS 1.2.3.4 2.x v1 1..2 -1)
  expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION \"${version}\")"
    "vexlar_add_bundle(B): VERSION '${version}' must be one to three non-negative integers separated by periods")
endforeach()
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 FLAVOUR x)"
  "vexlar_add_bundle(B): unknown argument 'FLAVOUR'")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 NAME)" "vexlar_add_bundle(B): NAME needs a value")
expect_refused("vexlar_add_bundle(\"My Game\" IDENTIFIER org.b VERSION 1.0)"
  "vexlar_add_bundle(My Game): the bundle's name becomes its executable's file name")
expect_refused("vexlar_add_bundle(Good IDENTIFIER org.b VERSION 1.0)"
  "vexlar_add_bundle(Good): there is a bundle of this name already")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 CATEGORY games)"
  "vexlar_add_bundle(B): CATEGORY 'games' is no application category type")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 ICON missing.icns)"
  "vexlar_add_bundle(B): ICON ${CMAKE_CURRENT_LIST_DIR}/sdk_calls/missing.icns is no file")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 PLIST \"${WORK}/identifier.plist\")"
  "vexlar_add_bundle(B): PLIST ${WORK}/identifier.plist sets CFBundleIdentifier, which the bundle sets itself; it comes from IDENTIFIER")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 OUTPUT_DIRECTORY \"${prefix}/games\")"
  "vexlar_add_bundle(B): OUTPUT_DIRECTORY ${prefix}/games lies inside the installed Vexlar package at ${prefix}")

expect_refused("vexlar_add_game_component(game RESOURCES \"${prefix}/Resources\" VERSION 1.0)"
  "vexlar_add_game_component(game): RESOURCES ${prefix}/Resources lies inside the installed Vexlar package")
expect_refused("vexlar_add_game_component(game BUNDLE Nope VERSION 1.0)"
  "vexlar_add_game_component(game): BUNDLE Nope names no bundle; call vexlar_add_bundle(Nope ...) first")
expect_refused("vexlar_add_game_component(game VERSION 1.0)" "vexlar_add_game_component(game): give either BUNDLE")
expect_refused("vexlar_add_game_component(game BUNDLE Good)" "vexlar_add_game_component(game): VERSION is required")
expect_refused("vexlar_add_game_component(other BUNDLE Good VERSION 1.1 CURRENT)"
  "vexlar_add_game_component(other): Good already has 1.0 as its current binary version")
expect_refused("vexlar_add_game_component(archive BUNDLE Good VERSION 1.1)"
  "vexlar_add_game_component(archive): archive is a STATIC_LIBRARY; the launcher loads a MODULE or SHARED library")
expect_refused("vexlar_add_game_component(other BUNDLE Good VERSION ../x)"
  "vexlar_add_game_component(other): VERSION '../x' must be a plain name, without '/'")
expect_refused("vexlar_add_game_component(other BUNDLE Good VERSION 1.1 COMPONENT a/b)"
  "vexlar_add_game_component(other): COMPONENT 'a/b' must be a plain name, without '/'")
expect_refused("vexlar_add_game_component(other BUNDLE Good VERSION 1.1 FILES missing.pak)"
  "vexlar_add_game_component(other): FILES names ${CMAKE_CURRENT_LIST_DIR}/sdk_calls/missing.pak, which is no file")
expect_refused("vexlar_add_bundle(Empty IDENTIFIER org.example.empty VERSION 1.0)"
  "vexlar_add_bundle(Empty): no game is placed in Empty.app as its current binary version")
file(WRITE "${WORK}/binary.plist" "bplist00 and what follows")
expect_refused("vexlar_add_bundle(B IDENTIFIER org.b VERSION 1.0 PLIST \"${WORK}/binary.plist\")"
  "vexlar_add_bundle(B): PLIST ${WORK}/binary.plist is a binary property list; give it as XML")
# The launcher reads a record's first white-space-delimited word, whichever of the six bytes ends it.
string(ASCII 11 vertical_tab)
string(ASCII 12 form_feed)
foreach(space IN ITEMS " " "\t" "\r" "\n" "${vertical_tab}" "${form_feed}")
  expect_refused("vexlar_add_game_component(game BUNDLE Good VERSION \"2.0${space}beta\")"
    "vexlar_add_game_component(game): version '2.0")
endforeach()

# A build for macOS cannot use the Linux package's executables, and says so before it builds anything.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/sdk_calls" -B "${WORK}/darwin"
  -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_SYSTEM_NAME=Darwin
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_PREFIX_PATH=${prefix}" "-DCALL=${WORK}/call.cmake" OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE failed)
string(REGEX REPLACE "[ \t\r\n]+" " " errors "${errors}")
string(FIND "${errors}" "was built for Linux, and this build is for macOS (Darwin)" at)
if(NOT failed OR at EQUAL -1)
  message(FATAL_ERROR "a macOS build against the Linux package was not refused for its platform:\n${errors}")
endif()
