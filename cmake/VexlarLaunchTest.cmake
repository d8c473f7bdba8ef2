# vexlar_add_launch_test: a CTest test that launches a game as players will. Shipped in the Vexlar package.
#
# It fails on what players would meet; the project's own demo uses it the same way.
# vexlar_add_launch_test(<name> GAME <target> [ARGS <arg>...] [LAUNCHES <n>] [TIMEOUT <seconds>])
#   adds the test <name>. Each run makes a fresh bundle in its own work directory under the build tree: a copy
#   of the bundle that vexlar_add_game_component(<target> BUNDLE ...) placed the game in, with the game's
#   version current, or else the launcher alone in Vexlar.app with the game as the current "binary" version
#   1.0. It launches that <n> times (2 unless given) with ARGS, each launch for at most TIMEOUT seconds
#   (60 unless given), and passes when every launch exits 0, the launcher prints nothing of its own and the
#   game confirms each start. A launch is over when the launcher exits: whatever the game left running is
#   ended, and named. Otherwise the test prints what the game must mend, with the first and last lines of
#   the launch's output; all of it stays in the work directory.
#   <name> must be a plain file name. GAME is a MODULE or SHARED library target.
#   Where this build's launcher cannot run (a cross build without CMAKE_CROSSCOMPILING_EMULATOR), the test
#   is still added and reported as skipped, with the reason.

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/VexlarBundle.cmake")

function(vexlar_add_launch_test name)
  set(function "vexlar_add_launch_test(${name})")
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "GAME;LAUNCHES;TIMEOUT" "ARGS")
  _vexlar_check_arguments("${function}")
  # The name becomes a directory that each run empties.
  if(name STREQUAL "" OR name MATCHES "[/\\\\]" OR name MATCHES "^\\.\\.?$")
    message(FATAL_ERROR "${function}: the test name '${name}' must be a plain file name, "
      "without '/' or '\\', and not '.' or '..'")
  endif()
  if(NOT DEFINED arg_GAME)
    message(FATAL_ERROR "${function}: GAME is required: the game library's target")
  endif()
  _vexlar_check_game_target("${function}" "GAME ${arg_GAME}" ${arg_GAME})
  foreach(keyword IN ITEMS LAUNCHES TIMEOUT)
    if(DEFINED arg_${keyword} AND NOT arg_${keyword} MATCHES "^[1-9][0-9]?[0-9]?[0-9]?[0-9]?$")
      message(FATAL_ERROR "${function}: ${keyword} must be a positive whole number up to 99999, not "
        "'${arg_${keyword}}'")
    endif()
  endforeach()
  if(NOT DEFINED arg_LAUNCHES)
    set(arg_LAUNCHES 2)
  endif()
  if(NOT DEFINED arg_TIMEOUT)
    set(arg_TIMEOUT 60)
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

  # Each configuration launches its own build of the game, in a work directory of its own.
  set(work "${CMAKE_CURRENT_BINARY_DIR}/vexlar-launch-test/${name}")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    string(APPEND work "/$<CONFIG>")
  endif()
  get_target_property(bundle ${arg_GAME} VEXLAR_BUNDLE)
  if(bundle)
    get_target_property(version ${arg_GAME} VEXLAR_BUNDLE_VERSION)
    get_target_property(manifest ${bundle}_bundle VEXLAR_MANIFEST_FILE)
  else()
    set(bundle Vexlar)
    set(version 1.0)
    set(plist "${CMAKE_BINARY_DIR}/vexlar/launch-test/Info.plist")
    if(NOT EXISTS "${plist}")
      _vexlar_write_info_plist("${plist}" EXECUTABLE Vexlar IDENTIFIER org.vexlar.launch-test NAME Vexlar
        VERSION 1.0)
    endif()
    # Beside, not among, the work directories: every name there may be a test's.
    set(manifest "${CMAKE_CURRENT_BINARY_DIR}/vexlar/launch-tests/${name}$<$<BOOL:${multi_config}>:-$<CONFIG>>.txt")
    string(CONCAT lines
      "Vexlar.app/Contents/MacOS/Vexlar\t$<TARGET_FILE:Vexlar::launcher>\n"
      "Vexlar.app/Contents/Info.plist\t${plist}\n"
      "Vexlar.app/Contents/Resources/cmp-binary-1.0/game_library.dylib\t$<TARGET_FILE:${arg_GAME}>\n")
    file(GENERATE OUTPUT "${manifest}" CONTENT "${lines}")
  endif()

  # Each argument behind --arg=, so that an empty one survives CMake's lists.
  set(arguments "")
  foreach(argument IN LISTS arg_ARGS)
    list(APPEND arguments "--arg=${argument}")
  endforeach()
  add_test(NAME ${name} COMMAND ${emulator} "$<TARGET_FILE:Vexlar::launch_test>"
    --name "${name}" --work "${work}" --manifest "${manifest}"
    --executable "${bundle}.app/Contents/MacOS/${bundle}" --version "${version}"
    --launches ${arg_LAUNCHES} --timeout ${arg_TIMEOUT} ${arguments})
  # CTest's own limit only backs the test's: each launch has TIMEOUT, and the copying takes a moment.
  math(EXPR limit "${arg_LAUNCHES} * (${arg_TIMEOUT} + 15) + 60")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit})
endfunction()
