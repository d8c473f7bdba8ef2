# Packs the installed project with CPack's TGZ generator, unpacks it and launches the demo from the archive.
# Usage: cmake -DCPACK= -DBUILD_DIR= -DCONFIG= -DWORK= -DMINIMUM_SYSTEM= -P sdk_archive_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/sdk_checks.cmake")

unpack_archive("${CPACK}" "${BUILD_DIR}" "${CONFIG}" "${WORK}" top)
set(bundle "${top}/Vexlar.app")
expect_installed_bundle("${bundle}" "${MINIMUM_SYSTEM}")

launch("${bundle}" out --player demo)
expect_equal("${out}" "Demo game 1.0 started with 3 arguments:\n  [0] ${bundle}/Contents/MacOS/Vexlar\n  [1] --player\n  [2] demo\nStart confirmed.\n"
  "the demo launched from the unpacked archive")
