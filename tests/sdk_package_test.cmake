# A game team's use of the installed SDK: the package installed, then the project in sdk_consumer configured,
# built, launched, tested, installed and packed against it by a user who may not write into it, which must
# be left byte for byte as it was.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DWORK= -DSOURCE_DIR= -DCXX= [-DCXX_FLAGS=]
#              -DLAUNCHER= -DCPACK= -DOBJDUMP= -DNM= -P sdk_package_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sdk_checks.cmake")

unprivileged_words(AS_PLAYER)
if(AS_PLAYER)
  # The user nobody may not reach a build tree below root's home; the test's files lie where anyone can.
  string(SHA1 key "${WORK}")
  string(SUBSTRING "${key}" 0 12 key)
  set(WORK "/tmp/vexlar-sdk-package-${key}")
endif()
if(EXISTS "${WORK}")
  execute_process(COMMAND chmod -R u+w "${WORK}")
endif()
file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# The SDK and nothing of the demo.
sdk_package_files("${CONFIG}" files)
expect_files("${prefix}" ${files} libexec/vexlar/libvexlar-launcher-exports.so)
expect_same_file("${prefix}/include/vexlar/sdk.h" "${SOURCE_DIR}/include/vexlar/sdk.h")
expect_same_file("${prefix}/libexec/vexlar/Vexlar" "${LAUNCHER}")

# A user other than the package's owner builds the game; without root, the package is made read-only.
tree_digest("${prefix}" before)
set(game "${WORK}/starfall")
file(MAKE_DIRECTORY "${game}")
if(AS_PLAYER)
  execute_process(COMMAND chown -R 65534:65534 "${game}" COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND chmod -R a-w "${prefix}" COMMAND_ERROR_IS_FATAL ANY)
endif()
function(as_player)
  execute_process(COMMAND ${AS_PLAYER} ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${ARGN}\nfailed:\n${out}")
  endif()
endfunction()
set(build "${game}/build")
# CMake's default generator, as the docs' commands have it.
file(COPY "${SOURCE_DIR}/tests/sdk_consumer" DESTINATION "${WORK}")
as_player("${CMAKE_COMMAND}" -S "${WORK}/sdk_consumer" -B "${build}"
  "-DCMAKE_CXX_COMPILER=${CXX}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_PREFIX_PATH=${prefix}")
as_player("${CMAKE_COMMAND}" --build "${build}" --config "${CONFIG}")

set(bundle_files
  Contents/Info.plist Contents/MacOS/Starfall Contents/Resources/starfall.icns
  Contents/Resources/version-binary.txt Contents/Resources/cmp-binary-2.3.1/game_library.dylib
  Contents/Resources/cmp-binary-2.3.1/levels.pak)
list(TRANSFORM bundle_files PREPEND "Starfall.app/" OUTPUT_VARIABLE app_files)
# The bundle as players get it: its files, Info.plist and a launch.
function(expect_starfall bundle)
  expect_files("${bundle}" ${bundle_files})
  expect_same_file("${bundle}/Contents/MacOS/Starfall" "${LAUNCHER}")
  expect_content("${bundle}/Contents/Resources/version-binary.txt" "2.3.1")
  expect_plist("${bundle}/Contents/Info.plist" CFBundleExecutable=Starfall CFBundleIdentifier=org.example.starfall
    "CFBundleName=Starfall Deluxe" CFBundleShortVersionString=2.3.1 CFBundleVersion=2.3.1 CFBundlePackageType=APPL
    CFBundleIconFile=starfall.icns LSApplicationCategoryType=public.app-category.games)
  file(READ "${bundle}/Contents/Info.plist" plist)
  string(ASCII 59 semicolon)
  string(FIND "${plist}" "<key>NSHumanReadableCopyright</key>\n\t<string>© 2026 Example &amp${semicolon} Sons</string>" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${bundle}/Contents/Info.plist lacks the copyright, escaped:\n${plist}")
  endif()
  if(NOT plist MATCHES "<key>NSHighResolutionCapable</key>\n\t<true/>\n\t<key>GCSupportedGameControllers</key>\n\t<array>")
    message(FATAL_ERROR "${bundle}/Contents/Info.plist lacks the keys of extra.plist:\n${plist}")
  endif()
  launch("${bundle}/Contents/MacOS/Starfall" out --smoke-test)
  expect_equal("${out}" "Starfall: running cmp-binary-2.3.1, level first light\nStarfall: start confirmed\n"
    "a launch of ${bundle}")
endfunction()
expect_starfall("${build}/Starfall.app")
expect_launch_test("${build}" starfall_launch)

# The game library exports its entry alone and depends on nothing the SDK brought.
set(library "${build}/Starfall.app/Contents/Resources/cmp-binary-2.3.1/game_library.dylib")
execute_process(COMMAND "${NM}" -D --defined-only "${library}" OUTPUT_VARIABLE exports COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" exports "${exports}")
expect_equal("${exports}" "library_main\n" "the names ${library} exports")
execute_process(COMMAND "${OBJDUMP}" -p "${library}" OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
if(needed MATCHES "vexlar")
  message(FATAL_ERROR "${library} needs a library of the SDK's: ${needed}")
endif()

# The install and each archive hold the complete bundle, with its executable still executable.
as_player("${CMAKE_COMMAND}" --install "${build}" --prefix "${game}/installed" --config "${CONFIG}")
expect_files("${game}/installed" ${app_files})
expect_starfall("${game}/installed/Starfall.app")
as_player("${CPACK}" -C "${CONFIG}" --config "${build}/CPackConfig.cmake" -B "${game}/packed")
foreach(archive IN ITEMS starfall-2.3.1-Linux.zip starfall-2.3.1-Linux.tar.gz)
  set(unpacked "${game}/unpacked/${archive}")
  as_player("${CMAKE_COMMAND}" -E make_directory "${unpacked}")
  as_player("${CMAKE_COMMAND}" -E chdir "${unpacked}" "${CMAKE_COMMAND}" -E tar xf "${game}/packed/${archive}")
  expect_files("${unpacked}" ${app_files})
  expect_starfall("${unpacked}/Starfall.app")
endforeach()

tree_digest("${prefix}" after)
expect_equal("${after}" "${before}" "the installed package after a game's build against it")
if(AS_PLAYER)
  file(REMOVE_RECURSE "${WORK}")
endif()
