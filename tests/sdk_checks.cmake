# Checks shared by the install and archive tests: the installed bundle's files and a launch of it.

function(expect_equal actual expected what)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}:\nexpected\n${expected}\nactual\n${actual}")
  endif()
endfunction()

function(expect_content file expected)
  file(READ "${file}" content)
  expect_equal("${content}" "${expected}" "${file}")
endfunction()

function(expect_same_file file original)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${file}" "${original}" RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${file} is not a copy of ${original}")
  endif()
endfunction()

# Exactly the launcher, its Info.plist and the demo game as current version 1.0: no markers of earlier runs.
function(expect_installed_bundle bundle)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${bundle}" "${bundle}/*")
  list(SORT found)
  set(expected
    Contents/Info.plist
    Contents/MacOS/Vexlar
    Contents/Resources/cmp-binary-1.0/game_library.dylib
    Contents/Resources/cmp-binary-1.1/game_library.dylib
    Contents/Resources/version-binary.txt)
  expect_equal("${found}" "${expected}" "files of ${bundle}")
  expect_content("${bundle}/Contents/Resources/version-binary.txt" "1.0")
  file(READ "${bundle}/Contents/Info.plist" plist)
  foreach(entry IN ITEMS CFBundleExecutable=Vexlar CFBundleIdentifier=org.vexlar.launcher
                         CFBundlePackageType=APPL CFBundleVersion=1.0.0 LSMinimumSystemVersion=10.7)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 key)
    list(GET entry 1 value)
    string(REPLACE "." "\\." value "${value}")
    if(NOT plist MATCHES "<key>${key}</key>[ \t\n]*<string>${value}</string>")
      message(FATAL_ERROR "Info.plist of ${bundle} lacks ${key} = ${value}:\n${plist}")
    endif()
  endforeach()
endfunction()

# Runs the bundle's launcher with ARGN; it must exit 0 with nothing on standard error.
function(launch bundle out_var)
  execute_process(COMMAND "${bundle}/Contents/MacOS/Vexlar" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${bundle} with '${ARGN}' exited with ${status}\nout:\n${out}\nerr:\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# Runs the launch test <name> of the build <binary> with CTest. With no text it must pass; with SKIPPED it
# must be skipped; otherwise it must fail, and its output must hold the texts joined, as one piece.
function(expect_launch_test binary name)
  set(outcome Failed)
  set(first 2)
  if(ARGC EQUAL 2)
    set(outcome Passed)
  elseif(ARGV2 STREQUAL "SKIPPED")
    set(outcome Skipped)
    set(first 3)
  endif()
  # By index, since ARGN would split the texts at their semicolons.
  set(expected "")
  math(EXPR last "${ARGC} - 1")
  if(last GREATER_EQUAL first)
    foreach(i RANGE ${first} ${last})
      string(APPEND expected "${ARGV${i}}")
    endforeach()
  endif()
  execute_process(COMMAND "${CMAKE_CTEST_COMMAND}" --test-dir "${binary}" -C "${CONFIG}" -R "^${name}$" -V
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # -V shows a skipped test's output too, each line behind the test's number.
  string(REGEX REPLACE "(^|\n)[0-9]+: " "\\1" out "${out}")
  string(FIND "${out}" "${expected}" at)
  if(NOT out MATCHES "Test +#[0-9]+: ${name} [.]+ *[*]*${outcome} " OR at EQUAL -1)
    message(FATAL_ERROR "launch test ${name} in ${binary}: expected ${outcome} with\n${expected}\nCTest printed\n${out}")
  endif()
endfunction()
