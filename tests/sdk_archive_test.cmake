# Packs the project with CPack's TGZ generator: the archive holds the SDK under one top directory, and no
# demo content.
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
file(GLOB top LIST_DIRECTORIES true "${WORK}/unpacked/*")
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${top}" "${top}/*")
foreach(file IN LISTS found)
  if(file MATCHES "\\.app/|cmp-|version-|demo")
    message(FATAL_ERROR "the SDK's archive ${archives} holds demo content: ${file}")
  endif()
endforeach()
foreach(file IN ITEMS include/vexlar/sdk.h lib/cmake/Vexlar/VexlarConfig.cmake libexec/vexlar/Vexlar)
  if(NOT EXISTS "${top}/${file}")
    message(FATAL_ERROR "the SDK's archive ${archives} lacks ${file}: it holds\n${found}")
  endif()
endforeach()
