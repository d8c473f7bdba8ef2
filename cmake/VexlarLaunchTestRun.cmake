# One run of a test added by vexlar_add_launch_test: a fresh bundle with the game as its current version,
# launched LAUNCHES times; the first launch on which the launcher speaks for itself fails the test.
# Usage: cmake -DNAME= -DLAUNCHER= -DINFO_PLIST= -DGAME= -DWORK= [-DARGS=] [-DLAUNCHES=] [-DEMULATOR=] -P VexlarLaunchTestRun.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT LAUNCHES)
  set(LAUNCHES 2)
endif()
set(version 1.0)
set(bundle "${WORK}/Vexlar.app")
set(resources "${bundle}/Contents/Resources")
set(launcher "${bundle}/Contents/MacOS/Vexlar")

# The launcher's own lines. A game's show_message prints "Vexlar Error: " too, so each line counts only
# where the launcher puts it: the record messages and the warning before the game runs, an error last.
set(record_messages
  "Cannot open local version file: version-binary.txt.\n"
  "Bad local version file: version-binary.txt.\n")
string(CONCAT warning "Vexlar Error: The game has previously not started up correctly.\n"
                      "If this problem persists, please install the latest version.\n")
set(load_error "Vexlar Error: Could not load library: ")
set(lookup_error "Vexlar Error: Could not find function: ")
set(confirm "it must call standalone::util::set_startup_went_ok() once it has started properly")

# Copies, not links: the launcher finds its Resources from its own path with links resolved.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${bundle}/Contents/MacOS" "${resources}/cmp-binary-${version}")
file(COPY_FILE "${LAUNCHER}" "${launcher}")
file(COPY_FILE "${INFO_PLIST}" "${bundle}/Contents/Info.plist")
file(COPY_FILE "${GAME}" "${resources}/cmp-binary-${version}/game_library.dylib")
file(WRITE "${resources}/version-binary.txt" "${version}")

function(starts_with text prefix result_var)
  string(LENGTH "${prefix}" length)
  string(SUBSTRING "${text}" 0 ${length} head)
  if(head STREQUAL prefix)
    set(${result_var} TRUE PARENT_SCOPE)
  else()
    set(${result_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The launcher's error, on a launch that exited 255: from the last line that starts with either form to
# the end, as the loader's text may span lines. Sets error_form (load, lookup, or empty), error_line, error_reason.
function(find_launcher_error out)
  set(error_form "" PARENT_SCOPE)
  set(error_line "" PARENT_SCOPE)
  string(FIND "\n${out}" "\n${load_error}" load_at REVERSE)
  string(FIND "\n${out}" "\n${lookup_error}" lookup_at REVERSE)
  if(load_at GREATER lookup_at)
    set(form load)
    set(at ${load_at})
    set(prefix "${load_error}")
  else()
    set(form lookup)
    set(at ${lookup_at})
    set(prefix "${lookup_error}")
  endif()
  if(at LESS 0)
    return()
  endif()
  string(SUBSTRING "${out}" ${at} -1 line)
  if(NOT line MATCHES "\\.\n$")
    return()
  endif()
  string(LENGTH "${prefix}" length)
  string(REGEX REPLACE "\\.\n$" "" reason "${line}")
  string(SUBSTRING "${reason}" ${length} -1 reason)
  set(error_form ${form} PARENT_SCOPE)
  set(error_line "${line}" PARENT_SCOPE)
  set(error_reason "${reason}" PARENT_SCOPE)
endfunction()

# Prints the verdicts, the launcher's lines as they came and the whole launch, then fails the test.
function(fail launch verdicts said out err)
  set(report "${NAME}: launch ${launch} of ${LAUNCHES} failed.\n${verdicts}")
  if(NOT said STREQUAL "")
    string(APPEND report "The launcher's own lines:\n${said}")
  endif()
  if(out STREQUAL "")
    set(out "nothing\n")
  endif()
  string(APPEND report "Standard output of launch ${launch}:\n${out}")
  if(NOT err STREQUAL "")
    string(APPEND report "Standard error of launch ${launch}:\n${err}")
  endif()
  message("${report}")
  message(FATAL_ERROR "${NAME}: players would see the launch fail")
endfunction()

foreach(launch RANGE 1 ${LAUNCHES})
  # The launcher warns exactly when a launch has run before and none confirmed since.
  set(warns FALSE)
  if(EXISTS "${resources}/inital_run" AND NOT EXISTS "${resources}/startup")
    set(warns TRUE)
  endif()
  execute_process(COMMAND ${EMULATOR} "${launcher}" ${ARGS} INPUT_FILE /dev/null
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)

  set(said "")
  set(verdicts "")
  set(record_lost FALSE)
  set(rest "${out}")
  foreach(record_message IN LISTS record_messages)
    starts_with("${rest}" "${record_message}" found)
    if(found)
      set(record_lost TRUE)
      string(APPEND said "${record_message}")
      string(APPEND verdicts "The launcher could not read version-binary.txt, which this test wrote before the "
        "first launch: the game removed or damaged its version record, so the launcher fell back to version "
        "00000000000000000000000000000000.\n")
      string(LENGTH "${record_message}" length)
      string(SUBSTRING "${rest}" ${length} -1 rest)
    endif()
  endforeach()
  if(warns)
    math(EXPR previous "${launch} - 1")
    string(APPEND verdicts "The game did not confirm its start on launch ${previous}: ${confirm}, "
      "or players see this warning at every start after the first.\n")
    starts_with("${rest}" "${warning}" found)
    if(found)
      string(APPEND said "${warning}")
    endif()
  endif()

  set(error_form "")
  if(status STREQUAL "255")
    find_launcher_error("${out}")
    string(APPEND said "${error_line}")
  endif()
  if(error_form STREQUAL "load")
    string(APPEND verdicts "The launcher could not load the game library; the loader says: ${error_reason}\n")
    # After a lost record the library is looked for under another version; imports are not the fault.
    if(NOT record_lost)
      string(APPEND verdicts "Every import of the game is bound when it is loaded: each symbol it uses must "
        "be defined by the game, a library it links, or the launcher (<vexlar/sdk.h>).\n")
    endif()
  elseif(error_form STREQUAL "lookup")
    string(APPEND verdicts "The game library has no entry: library_main must be defined with C linkage, as "
      "extern \"C\" int library_main(int argc, char** argv) from <vexlar/sdk.h>; the loader says: ${error_reason}\n")
  elseif(NOT status STREQUAL "0")
    if(status MATCHES "^[0-9]+$")
      set(status "exit status ${status}")
    else()
      set(status "\"${status}\"")
    endif()
    string(APPEND verdicts "The launch ended with ${status} instead of exit status 0, without the launcher's "
      "error line: the launcher exits 0 once library_main has returned, whatever it returned, so the game "
      "ended the process itself or crashed, or the launcher could not be started.\n")
  endif()

  if(NOT verdicts STREQUAL "")
    fail(${launch} "${verdicts}" "${said}" "${out}" "${err}")
  endif()
endforeach()

# No later launch shows whether the last one confirmed; its marker does.
if(NOT EXISTS "${resources}/startup")
  string(CONCAT verdict "The game did not confirm its start on launch ${LAUNCHES}, the last one: ${confirm}, "
    "or the next start warns players.\n")
  fail(${LAUNCHES} "${verdict}" "" "${out}" "${err}")
endif()
message(STATUS "${NAME}: ${LAUNCHES} launches, each exited 0 with nothing from the launcher, each start confirmed.")
