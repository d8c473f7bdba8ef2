# Installs the bundle with the demo game in it and the SDK beside it, and packs both with CPack.
include(CMakePackageConfigHelpers)

set(VEXLAR_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vexlar")

# The executable and its Info.plist alone: on Apple, install(TARGETS) would copy the whole build
# tree bundle, markers of demo runs included. The components come from the demo's own rules.
install(PROGRAMS "$<TARGET_FILE:vexlar>" DESTINATION "${VEXLAR_INSTALL_BUNDLE}/Contents/MacOS")
install(FILES "${VEXLAR_BUNDLE}/Contents/Info.plist" DESTINATION "${VEXLAR_INSTALL_BUNDLE}/Contents")

install(FILES include/vexlar/sdk.h DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/vexlar")
install(TARGETS sdk EXPORT VexlarTargets)
install(EXPORT VexlarTargets NAMESPACE Vexlar:: DESTINATION "${VEXLAR_CMAKE_DIR}")
configure_package_config_file(cmake/VexlarConfig.cmake.in "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfig.cmake"
  INSTALL_DESTINATION "${VEXLAR_CMAKE_DIR}" PATH_VARS VEXLAR_INSTALL_BUNDLE)
# The header's declarations change only with the major version.
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/VexlarConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/VexlarConfigVersion.cmake"
  cmake/VexlarComponent.cmake
  cmake/VexlarLaunchTest.cmake
  cmake/VexlarLaunchTestRun.cmake
  DESTINATION "${VEXLAR_CMAKE_DIR}")

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_VENDOR "Vexlar")
include(CPack)
