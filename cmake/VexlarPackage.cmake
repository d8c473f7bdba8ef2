# Installs the SDK: the header, the CMake package with its helpers, the launcher and the tools they use.
# The demo's bundle installs only as the component "demo" (cmake --install <build> --component demo).
include(CMakePackageConfigHelpers)

set(VEXLAR_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vexlar")
set(VEXLAR_TOOLS_DIR "${CMAKE_INSTALL_LIBEXECDIR}/vexlar")
set(VEXLAR_DATA_DIR "${CMAKE_INSTALL_DATADIR}/vexlar")

set(tools vexlar launch_test)
if(TARGET launcher_exports)
  list(APPEND tools launcher_exports)
endif()
install(TARGETS ${tools} sdk EXPORT VexlarTargets
  RUNTIME DESTINATION "${VEXLAR_TOOLS_DIR}" LIBRARY DESTINATION "${VEXLAR_TOOLS_DIR}")
install(FILES include/vexlar/sdk.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vexlar")
install(FILES cmake/Info.plist.in DESTINATION "${VEXLAR_DATA_DIR}")
# The cross build's toolchain travels with the package it made, for game teams without a Mac.
if(CMAKE_TOOLCHAIN_FILE MATCHES "/macos-cross\\.cmake$")
  install(FILES "${CMAKE_TOOLCHAIN_FILE}" DESTINATION "${VEXLAR_DATA_DIR}/toolchains")
  get_filename_component(toolchain_folder "${CMAKE_TOOLCHAIN_FILE}" DIRECTORY)
  install(DIRECTORY "${toolchain_folder}/macos-cross" DESTINATION "${VEXLAR_DATA_DIR}/toolchains"
    USE_SOURCE_PERMISSIONS)
endif()

install(EXPORT VexlarTargets NAMESPACE Vexlar:: DESTINATION "${VEXLAR_CMAKE_DIR}")
configure_package_config_file(cmake/VexlarConfig.cmake.in "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfig.cmake"
  INSTALL_DESTINATION "${VEXLAR_CMAKE_DIR}" PATH_VARS VEXLAR_DATA_DIR)
# The header's declarations change only with the major version.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/VexlarConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfigVersion.cmake"
  cmake/VexlarBundle.cmake
  cmake/VexlarBundleAssemble.cmake
  cmake/VexlarComponent.cmake
  cmake/VexlarGames.cmake
  cmake/VexlarLaunchTest.cmake
  cmake/VexlarNameCheck.cmake
  DESTINATION "${VEXLAR_CMAKE_DIR}")

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_VENDOR "Vexlar")
include(CPack)
