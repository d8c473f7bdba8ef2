# Packs the installed project with CPack's TGZ generator, unpacks it and launches the demo from the archive.
# Usage: cmake -DCPACK= -DBUILD_DIR= -DCONFIG= -DWORK= -P sdk_archive_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sdk_checks.cmake")

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" -G TGZ -C "${CONFIG}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB archives "${WORK}/*.tar.gz")
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one archive in ${WORK}, found: ${archives}")
endif()

file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archives}" WORKING_DIRECTORY "${WORK}/unpacked"
  COMMAND_ERROR_IS_FATAL ANY)
file(GLOB bundle "${WORK}/unpacked/*/Vexlar.app")
expect_installed_bundle("${bundle}")
get_filename_component(top "${bundle}" DIRECTORY)
if(NOT EXISTS "${top}/include/vexlar/sdk.h" OR NOT EXISTS "${top}/lib/cmake/Vexlar/VexlarConfig.cmake")
  message(FATAL_ERROR "the archive lacks the SDK beside the bundle, in ${top}")
endif()

launch("${bundle}" out --player demo)
expect_equal("${out}" "Demo game 1.0 started with 3 arguments:\n  [0] ${bundle}/Contents/MacOS/Vexlar\n  [1] --player\n  [2] demo\nStart confirmed.\n"
  "the demo launched from the unpacked archive")
