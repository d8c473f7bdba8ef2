# Installs the project, checks the installed bundle against the build tree's, then builds a game
# against the installed SDK, places it into the installed bundle with the shipped helper and launches it.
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
set(configure_consumer "${CMAKE_COMMAND}" -S "${CONSUMER}" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_PREFIX_PATH=${prefix}")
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
execute_process(COMMAND ${configure_consumer} -B "${WORK}/consumer" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/consumer" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
expect_content("${installed}/Contents/Resources/version-binary.txt" "2.0")

# The game records 1.1 and confirms; the next launch starts 1.1 without the warning.
launch("${installed}" out --record 1.1)
expect_equal("${out}" "sdk game: running cmp-binary-2.0, not the first run\n" "the game built against the SDK")
expect_content("${installed}/Contents/Resources/version-binary.txt" "1.1")
launch("${installed}" out)
expect_equal("${out}" "Demo game 1.1 started with 1 arguments:\n  [0] ${installed}/Contents/MacOS/Vexlar\nStart confirmed.\n"
  "the launch after the game built against the SDK")
