# Checks shared by the tests of the installed SDK: files, property lists, launches and launch tests.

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

# Exactly these files below directory, and no others.
function(expect_files directory)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${directory}" "${directory}/*")
  set(extra ${found})
  set(missing ${ARGN})
  if(ARGN)
    list(REMOVE_ITEM extra ${ARGN})
  endif()
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  if(extra OR missing)
    list(JOIN extra "\n  " extra)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "the files below ${directory} are wrong\nextra:\n  ${extra}\nmissing:\n  ${missing}")
  endif()
endfunction()

# The files every installed SDK holds, whatever its platform; Linux's and macOS's add their own.
function(sdk_package_files config out)
  string(TOLOWER "${config}" config)
  set(${out}
    include/vexlar/sdk.h
    lib/cmake/Vexlar/VexlarBundle.cmake lib/cmake/Vexlar/VexlarBundleAssemble.cmake
    lib/cmake/Vexlar/VexlarComponent.cmake lib/cmake/Vexlar/VexlarConfig.cmake
    lib/cmake/Vexlar/VexlarConfigVersion.cmake lib/cmake/Vexlar/VexlarGames.cmake
    lib/cmake/Vexlar/VexlarLaunchTest.cmake lib/cmake/Vexlar/VexlarNameCheck.cmake
    lib/cmake/Vexlar/VexlarTargets.cmake lib/cmake/Vexlar/VexlarTargets-${config}.cmake
    libexec/vexlar/Vexlar libexec/vexlar/vexlar_launch_test share/vexlar/Info.plist.in PARENT_SCOPE)
endfunction()

# Each file below directory with its content's digest, to tell whether anything in it changed.
function(tree_digest directory out)
  file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE "${directory}" "${directory}/*")
  list(SORT files)
  set(digest "")
  foreach(file IN LISTS files)
    if(IS_DIRECTORY "${directory}/${file}")
      string(APPEND digest "${file}/\n")
    else()
      file(SHA256 "${directory}/${file}" hash)
      string(APPEND digest "${file} ${hash}\n")
    endif()
  endforeach()
  set(${out} "${digest}" PARENT_SCOPE)
endfunction()

# Each KEY=VALUE given must stand in the property list as <key>KEY</key> and <string>VALUE</string>.
function(expect_plist file)
  file(READ "${file}" plist)
  foreach(entry IN LISTS ARGN)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} key)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 value)
    string(FIND "${plist}" "<key>${key}</key>\n\t<string>${value}</string>" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${file} lacks ${key} = ${value}:\n${plist}")
    endif()
  endforeach()
endfunction()

# The words that run a command as the user nobody when this test runs as root, or none.
function(unprivileged_words out)
  execute_process(COMMAND id -u OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(user STREQUAL "0")
    set(${out} setpriv --reuid=65534 --regid=65534 --clear-groups -- PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Runs a bundle's executable with ARGN; it must exit 0 with nothing on standard error.
function(launch executable out_var)
  execute_process(COMMAND ${AS_PLAYER} "${executable}" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${executable} with '${ARGN}' exited with ${status}\nout:\n${out}\nerr:\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# Runs the launch test <name> of the build <binary> with CTest. With no text it must pass; with PASSED or
# SKIPPED first, it must pass or be skipped; otherwise it must fail; and its output must hold the texts
# joined, as one piece. Sets launch_test_output to what CTest printed.
function(expect_launch_test binary name)
  set(outcome Failed)
  set(first 2)
  if(ARGC EQUAL 2)
    set(outcome Passed)
  elseif(ARGV2 STREQUAL "PASSED")
    set(outcome Passed)
    set(first 3)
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
  execute_process(COMMAND ${AS_PLAYER} "${CMAKE_CTEST_COMMAND}" --test-dir "${binary}" -C "${CONFIG}"
                          -R "^${name}$" -V
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # -V shows each line of a test's output behind the test's number.
  string(REGEX REPLACE "(^|\n)[0-9]+: " "\\1" out "${out}")
  string(FIND "${out}" "${expected}" at)
  if(NOT out MATCHES "Test +#[0-9]+: ${name} [.]+ *[*]*${outcome} " OR at EQUAL -1)
    message(FATAL_ERROR "launch test ${name} in ${binary}: expected ${outcome} with\n${expected}\nCTest printed\n${out}")
  endif()
  set(launch_test_output "${out}" PARENT_SCOPE)
endfunction()
