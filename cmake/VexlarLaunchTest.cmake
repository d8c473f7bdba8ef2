# Adds a CTest test that launches a game through the Vexlar launcher as players will, and fails on what
# they would see. Shipped in the Vexlar package; the project's own demo uses it the same way.
#
# vexlar_add_launch_test(<name> GAME <target> [ARGS <arg>...] [LAUNCHES <n>])
#   adds the test <name>. Each run makes a fresh bundle of its own under the build tree, with the launcher
#   and Info.plist of ${VEXLAR_BUNDLE}, places <target>'s library in it as the current "binary" version 1.0,
#   and launches it <n> times (default 2) with ARGS. It passes when every launch exits 0, the launcher
#   prints nothing of its own and the game confirms each start; otherwise it prints what the game must mend.
#   Where this build's launcher cannot run (a cross build without CMAKE_CROSSCOMPILING_EMULATOR), the test
#   is still added and reported as skipped, with the reason.

function(vexlar_add_launch_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GAME;LAUNCHES" "ARGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vexlar_add_launch_test(${name}): unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${arg_GAME}")
    message(FATAL_ERROR "vexlar_add_launch_test(${name}): GAME must name the game library's target")
  endif()
  if(NOT DEFINED arg_LAUNCHES)
    set(arg_LAUNCHES 2)
  endif()
  if(NOT arg_LAUNCHES MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "vexlar_add_launch_test(${name}): LAUNCHES must be a positive number, not '${arg_LAUNCHES}'")
  endif()
  if(NOT VEXLAR_BUNDLE)
    message(FATAL_ERROR "vexlar_add_launch_test(${name}): VEXLAR_BUNDLE names no bundle; call find_package(Vexlar) first")
  endif()

  # A toolchain file that names the target system makes CMAKE_CROSSCOMPILING true; the system names are
  # compared as well, so that a build for another system never passes or fails on a launcher it cannot run.
  set(emulator "")
  if(CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL CMAKE_HOST_SYSTEM_NAME)
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
      string(CONCAT reason "the launcher of this ${CMAKE_SYSTEM_NAME} cross build cannot run on this "
        "${CMAKE_HOST_SYSTEM_NAME} machine and no CMAKE_CROSSCOMPILING_EMULATOR is set; "
        "run the launch test where the launcher runs")
      message(STATUS "Launch test ${name} will be skipped: ${reason}")
      add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}" -E echo "Skipped: ${reason}.")
      set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "^Skipped: ")
      return()
    endif()
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()

  add_test(NAME ${name} COMMAND "${CMAKE_COMMAND}"
    "-DNAME=${name}"
    "-DLAUNCHER=${VEXLAR_BUNDLE}/Contents/MacOS/Vexlar"
    "-DINFO_PLIST=${VEXLAR_BUNDLE}/Contents/Info.plist"
    "-DGAME=$<TARGET_FILE:${arg_GAME}>"
    "-DARGS=${arg_ARGS}"
    "-DLAUNCHES=${arg_LAUNCHES}"
    "-DEMULATOR=${emulator}"
    "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/vexlar-launch-test/${name}"
    -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VexlarLaunchTestRun.cmake")
endfunction()
