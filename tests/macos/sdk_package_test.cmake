# The macOS package as a team without a Mac uses it: installed, then the project in sdk_consumer cross-built
# with the package's own toolchain into a universal Starfall.app, read back with LLVM's tools, and packed.
# A build for this machine refuses the package.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DSOURCE_DIR= -DWORK= -DGENERATOR= -DMAKE_PROGRAM= -DLAUNCHER= -DCPACK=
#              -DPYTHON= -DTOOLS=<check_macho.py's tool options> -DMINIMUM_SYSTEM= -P sdk_package_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../sdk_checks.cmake")

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# The SDK with the toolchain that made it, and nothing of the demo.
set(toolchain_dir "${SOURCE_DIR}/cmake/toolchains")
file(GLOB_RECURSE toolchain LIST_DIRECTORIES false RELATIVE "${toolchain_dir}" "${toolchain_dir}/macos-cross.cmake"
  "${toolchain_dir}/macos-cross/*")
list(TRANSFORM toolchain PREPEND "share/vexlar/toolchains/")
sdk_package_files("${CONFIG}" files)
expect_files("${prefix}" ${files} ${toolchain})
expect_same_file("${prefix}/libexec/vexlar/Vexlar" "${LAUNCHER}")

separate_arguments(tools UNIX_COMMAND "${TOOLS}")
function(check_macho check)
  execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/check_macho.py" ${check} ${tools} ${ARGN}
    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "check_macho.py ${check} ${ARGN}:\n${said}")
  endif()
endfunction()

# Exactly as the docs give it: CMake's default generator, the toolchain and the prefix, nothing further.
set(build "${WORK}/starfall")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/sdk_consumer" -B "${build}"
  --toolchain "${prefix}/share/vexlar/toolchains/macos-cross.cmake"
  "-DCMAKE_PREFIX_PATH=${prefix}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

set(bundle "${build}/Starfall.app")
set(executable "${bundle}/Contents/MacOS/Starfall")
set(game "${bundle}/Contents/Resources/cmp-binary-2.3.1/game_library.dylib")
set(bundle_files
  Contents/Info.plist Contents/MacOS/Starfall Contents/Resources/starfall.icns
  Contents/Resources/version-binary.txt Contents/Resources/cmp-binary-2.3.1/game_library.dylib
  Contents/Resources/cmp-binary-2.3.1/levels.pak)
expect_files("${bundle}" ${bundle_files})
expect_same_file("${executable}" "${LAUNCHER}")
check_macho(slices "${executable}" "${game}")
check_macho(game_exports "${game}")
check_macho(game_binds --launcher "${executable}" "${game}")
# The launcher keeps the identifier it was linked with; the game was linked here.
check_macho(signature "${prefix}/libexec/vexlar/Vexlar" "${game}")
check_macho(info_plist --expect CFBundleExecutable=Starfall --expect CFBundleIdentifier=org.example.starfall
  "--expect=CFBundleName=Starfall Deluxe" --expect CFBundleShortVersionString=2.3.1 --expect CFBundleVersion=2.3.1
  --expect CFBundleIconFile=starfall.icns --expect LSMinimumSystemVersion=${MINIMUM_SYSTEM} "${bundle}")

# The archive holds the bundle with its executable still executable.
execute_process(COMMAND "${CPACK}" -G ZIP --config "${build}/CPackConfig.cmake" -B "${WORK}/packed"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${WORK}/packed/starfall-2.3.1-Darwin.zip"
  WORKING_DIRECTORY "${WORK}/unpacked" COMMAND_ERROR_IS_FATAL ANY)
list(TRANSFORM bundle_files PREPEND "Starfall.app/" OUTPUT_VARIABLE app_files)
expect_files("${WORK}/unpacked" ${app_files})
find_program(unpacked_executable Starfall PATHS "${WORK}/unpacked/Starfall.app/Contents/MacOS" NO_DEFAULT_PATH)
if(NOT unpacked_executable)
  message(FATAL_ERROR "the ZIP's Starfall.app/Contents/MacOS/Starfall is not executable")
endif()

# A build for this machine cannot use Mach-O files, and says so before it builds anything.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/sdk_consumer" -B "${WORK}/host" -G "${GENERATOR}"
  "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_PREFIX_PATH=${prefix}"
  OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE failed)
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
string(FIND "${errors}" "was built for macOS (Darwin), and this build is for Linux." at)
if(NOT failed OR at EQUAL -1)
  message(FATAL_ERROR "a Linux build against the macOS package was not refused for its platform:\n${errors}")
endif()

# A game without one of the launcher's slices, and a game that takes a name the launcher does not export:
# each is refused when it is built, naming what is wrong.
function(expect_cross_build_refused what message)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}/tests/sdk_name_check" -B "${WORK}/${what}"
    -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" --toolchain "${prefix}/share/vexlar/toolchains/macos-cross.cmake"
    "-DCMAKE_PREFIX_PATH=${prefix}" ${ARGN} OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/${what}"
      OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
  endif()
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  string(FIND "${said}" "${message}" at)
  if(NOT failed OR at EQUAL -1)
    message(FATAL_ERROR "the cross build of ${what} was to fail saying\n${message}\nIt said:\n${said}")
  endif()
endfunction()
expect_cross_build_refused(thin "The game library probe is built for x86_64, without the arm64 slice that the Vexlar launcher has"
  -DGAME=probe -DCMAKE_OSX_ARCHITECTURES=x86_64)
expect_cross_build_refused(unknown_name "undefined symbol: standalone::util::save_cloud_progress(std::__1::basic_string"
  -DGAME=unknown_name)
