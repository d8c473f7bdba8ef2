# Checks shared by the install and archive tests: the installed bundle's files, the archive and a launch.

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
# The Info.plist promises the build's oldest macOS, minimum_system.
function(expect_installed_bundle bundle minimum_system)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${bundle}" "${bundle}/*")
  list(SORT found)
  set(expected
    Contents/Info.plist
    Contents/MacOS/Vexlar
    Contents/Resources/cmp-binary-1.0/game_library.dylib
    Contents/Resources/cmp-binary-1.1/game_library.dylib
    Contents/Resources/version-binary.txt)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  if(extra OR missing)
    message(FATAL_ERROR "files of ${bundle} are wrong\nextra: ${extra}\nmissing: ${missing}")
  endif()
  expect_content("${bundle}/Contents/Resources/version-binary.txt" "1.0")
  file(READ "${bundle}/Contents/Info.plist" plist)
  foreach(entry IN ITEMS CFBundleExecutable=Vexlar CFBundleIdentifier=org.vexlar.launcher
                         CFBundlePackageType=APPL CFBundleVersion=1.0.0 LSMinimumSystemVersion=${minimum_system})
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 key)
    list(GET entry 1 value)
    string(REPLACE "." "\\." value "${value}")
    if(NOT plist MATCHES "<key>${key}</key>[ \t\n]*<string>${value}</string>")
      message(FATAL_ERROR "Info.plist of ${bundle} lacks ${key} = ${value}:\n${plist}")
    endif()
  endforeach()
endfunction()

# Packs the installed project with CPack's TGZ generator into work and unpacks it there; top_var is the
# archive's one top directory, which holds the bundle and the SDK.
function(unpack_archive cpack build_dir config work top_var)
  file(REMOVE_RECURSE "${work}")
  execute_process(COMMAND "${cpack}" -G TGZ -C "${config}" --config "${build_dir}/CPackConfig.cmake" -B "${work}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB archives "${work}/*.tar.gz")
  list(LENGTH archives count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one archive in ${work}, found: ${archives}")
  endif()
  file(MAKE_DIRECTORY "${work}/unpacked")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archives}" WORKING_DIRECTORY "${work}/unpacked"
    COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB bundle "${work}/unpacked/*/Vexlar.app")
  if(NOT bundle)
    message(FATAL_ERROR "the archive ${archives} holds no */Vexlar.app")
  endif()
  get_filename_component(top "${bundle}" DIRECTORY)
  if(NOT EXISTS "${top}/include/vexlar/sdk.h" OR NOT EXISTS "${top}/lib/cmake/Vexlar/VexlarConfig.cmake")
    message(FATAL_ERROR "the archive lacks the SDK beside the bundle, in ${top}")
  endif()
  set(${top_var} "${top}" PARENT_SCOPE)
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
