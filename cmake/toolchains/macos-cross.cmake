# Cross-builds for macOS on Linux; the preset macos-cross chooses the architectures. Compilers, sysroot,
# linker and stubs live in macos-cross/: its c++ compiles and links each slice with Zig's clang and
# ld64.lld and joins the slices with llvm-lipo, as Apple's driver does.
set(CMAKE_SYSTEM_NAME Darwin)
# Darwin 20 is macOS 11, the oldest system that the pinned Zig targets.
set(CMAKE_SYSTEM_VERSION 20)
# Holds only what Zig lacks: the CoreFoundation framework's declarations and its link stub.
set(CMAKE_OSX_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/macos-cross/sdk" CACHE PATH "")

set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/macos-cross/c++")
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib REQUIRED)
find_program(CMAKE_NM NAMES llvm-nm-14 llvm-nm REQUIRED)

set(CMAKE_FIND_ROOT_PATH "${CMAKE_OSX_SYSROOT}")
# Installed with the package, the toolchain makes that package's prefix a root of its own: CMake leaves a
# search path that lies under a root as it is, so CMAKE_PREFIX_PATH=<prefix> finds it, and host packages stay out.
if(CMAKE_CURRENT_LIST_DIR MATCHES "/share/vexlar/toolchains$")
  get_filename_component(_vexlar_package_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  list(APPEND CMAKE_FIND_ROOT_PATH "${_vexlar_package_prefix}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
