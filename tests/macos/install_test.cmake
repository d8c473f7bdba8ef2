# Installs the macOS build and packs it with CPack's TGZ: the layout of the Linux build, holding the
# built Mach-O files with every slice.
# Usage: cmake -DCPACK= -DBUILD_DIR= -DCONFIG= -DWORK= -DMINIMUM_SYSTEM= -DLIPO= -DARCHS= -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../sdk_checks.cmake")

function(expect_built_bundle bundle)
  expect_installed_bundle("${bundle}" "${MINIMUM_SYSTEM}")
  foreach(file IN ITEMS Contents/MacOS/Vexlar Contents/Resources/cmp-binary-1.0/game_library.dylib
                        Contents/Resources/cmp-binary-1.1/game_library.dylib)
    expect_same_file("${bundle}/${file}" "${BUILD_DIR}/Vexlar.app/${file}")
    execute_process(COMMAND "${LIPO}" -archs "${bundle}/${file}" OUTPUT_VARIABLE slices COMMAND_ERROR_IS_FATAL ANY)
    string(STRIP "${slices}" slices)
    string(REPLACE " " ";" slices "${slices}")
    list(SORT slices)
    set(expected ${ARCHS})
    list(SORT expected)
    expect_equal("${slices}" "${expected}" "slices of ${bundle}/${file}")
  endforeach()
endfunction()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK}/prefix" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
expect_built_bundle("${WORK}/prefix/Vexlar.app")

unpack_archive("${CPACK}" "${BUILD_DIR}" "${CONFIG}" "${WORK}/archive" top)
expect_built_bundle("${top}/Vexlar.app")
