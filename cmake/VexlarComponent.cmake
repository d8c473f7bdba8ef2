# Places a game library into a bundle's Resources as an installed component, at build and install time.
# Shipped in the Vexlar package; the project's own demo uses it the same way.
#
# vexlar_add_game_component(<target> BUNDLE <name> VERSION <version> [COMPONENT <component>] [CURRENT]
#                           [FILES <file>...])
#   places the MODULE library <target> into the bundle of vexlar_add_bundle(<name>), at build time and at
#   install time, as Contents/Resources/cmp-<component>-<version>/game_library.dylib, with FILES (assets that
#   travel with this version) copied beside it. CURRENT also records <version> in
#   Contents/Resources/version-<component>.txt, so that the launcher starts it. <component> defaults to
#   "binary", the component the launcher starts.
#
# vexlar_add_game_component(<target> RESOURCES <dir> VERSION <version> [COMPONENT <component>] [CURRENT])
#   builds <target> as <dir>/cmp-<component>-<version>/game_library.dylib, for a layout of one's own;
#   CURRENT also writes <dir>/version-<component>.txt.
#
# vexlar_install_game_component(<target> RESOURCES <dir> VERSION <version> [COMPONENT <component>] [CURRENT])
#   the same placement done by `cmake --install`; <dir> is relative to the install prefix.

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/VexlarBundle.cmake")

function(_vexlar_component_place target function)
  _vexlar_check_arguments("${function}")
  _vexlar_check_game_target("${function}" "${target}" ${target})
  if(NOT DEFINED arg_VERSION)
    message(FATAL_ERROR "${function}: VERSION is required")
  endif()
  if(NOT DEFINED arg_COMPONENT)
    set(arg_COMPONENT binary)
  endif()
  # The launcher takes the record's first white-space-delimited token; a longer version would never start.
  # Vertical tab and form feed count as white space too; CMake has no escape for them.
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  if(arg_VERSION MATCHES "[ \t\r\n${vertical_tab}${form_feed}]")
    message(FATAL_ERROR "${function}: version '${arg_VERSION}' contains white space")
  endif()
  # Both name a folder and a file beside the others in Resources.
  foreach(keyword IN ITEMS VERSION COMPONENT)
    if(arg_${keyword} MATCHES "/" OR arg_${keyword} MATCHES "^\\.\\.?$")
      message(FATAL_ERROR "${function}: ${keyword} '${arg_${keyword}}' must be a plain name, without '/'")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME game_library SUFFIX ".dylib")
  set(component "${arg_COMPONENT}" PARENT_SCOPE)
  set(directory "cmp-${arg_COMPONENT}-${arg_VERSION}" PARENT_SCOPE)
endfunction()

# Writes the bytes as they are (file(CONFIGURE) would expand @VAR@), and only when they change, so that
# nothing is rebuilt for a configure that changed nothing.
function(_vexlar_write_if_changed file content)
  if(EXISTS "${file}")
    file(READ "${file}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${file}" "${content}")
endfunction()

function(vexlar_add_game_component target)
  set(function "vexlar_add_game_component(${target})")
  cmake_parse_arguments(PARSE_ARGV 1 arg "CURRENT" "BUNDLE;RESOURCES;VERSION;COMPONENT" "FILES")
  if((DEFINED arg_BUNDLE AND DEFINED arg_RESOURCES) OR (NOT DEFINED arg_BUNDLE AND NOT DEFINED arg_RESOURCES))
    message(FATAL_ERROR "${function}: give either BUNDLE, a bundle of vexlar_add_bundle, or RESOURCES, a directory")
  endif()
  _vexlar_component_place(${target} "${function}")
  if(DEFINED arg_RESOURCES)
    if(arg_FILES)
      message(FATAL_ERROR "${function}: FILES goes with BUNDLE; with RESOURCES, place the files yourself")
    endif()
    _vexlar_check_outside_package("${function}" RESOURCES "${arg_RESOURCES}")
    # $<1:...> keeps multi-config generators from adding a per-configuration folder.
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "$<1:${arg_RESOURCES}/${directory}>")
    if(arg_CURRENT)
      file(GENERATE OUTPUT "${arg_RESOURCES}/version-${component}.txt" CONTENT "${arg_VERSION}")
    endif()
    return()
  endif()

  set(bundle "${arg_BUNDLE}")
  if(NOT TARGET ${bundle}_bundle)
    message(FATAL_ERROR "${function}: BUNDLE ${bundle} names no bundle; call vexlar_add_bundle(${bundle} ...) first")
  endif()
  set(resources "${bundle}.app/Contents/Resources")
  # Each game's file has its own folder, as every one of them is named game_library.dylib.
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/vexlar/games/${target}")
  _vexlar_bundle_add(${bundle} "${resources}/${directory}/game_library.dylib" "$<TARGET_FILE:${target}>")
  add_dependencies(${bundle}_bundle ${target})
  set_property(TARGET ${target} APPEND PROPERTY VEXLAR_BUNDLES ${bundle})
  set(files "")
  foreach(file IN LISTS arg_FILES)
    get_filename_component(file "${file}" ABSOLUTE)
    get_source_file_property(generated "${file}" GENERATED)
    if((NOT EXISTS "${file}" AND NOT generated) OR IS_DIRECTORY "${file}")
      message(FATAL_ERROR "${function}: FILES names ${file}, which is no file")
    endif()
    get_filename_component(file_name "${file}" NAME)
    _vexlar_bundle_add(${bundle} "${resources}/${directory}/${file_name}" "${file}")
    list(APPEND files "${file}")
  endforeach()
  _vexlar_install_options(${bundle} install)
  install(TARGETS ${target} LIBRARY DESTINATION "${resources}/${directory}" ${install})
  if(files)
    install(FILES ${files} DESTINATION "${resources}/${directory}" ${install})
  endif()
  if(arg_CURRENT)
    get_target_property(current ${bundle}_bundle VEXLAR_CURRENT_${component})
    if(current)
      message(FATAL_ERROR "${function}: ${bundle} already has ${current} as its current ${component} version")
    endif()
    set_target_properties(${bundle}_bundle PROPERTIES VEXLAR_CURRENT_${component} "${arg_VERSION}")
    get_target_property(staged ${bundle}_bundle VEXLAR_STAGING_DIRECTORY)
    set(record "${staged}/version-${component}.txt")
    _vexlar_write_if_changed("${record}" "${arg_VERSION}")
    _vexlar_bundle_add(${bundle} "${resources}/version-${component}.txt" "${record}")
    install(FILES "${record}" DESTINATION "${resources}" ${install})
  endif()
  # The launch test of this game starts a copy of this bundle.
  get_target_property(placed ${target} VEXLAR_BUNDLE)
  if(NOT placed AND component STREQUAL "binary")
    set_target_properties(${target} PROPERTIES VEXLAR_BUNDLE "${bundle}" VEXLAR_BUNDLE_VERSION "${arg_VERSION}")
  endif()
endfunction()

function(vexlar_install_game_component target)
  set(function "vexlar_install_game_component(${target})")
  cmake_parse_arguments(PARSE_ARGV 1 arg "CURRENT" "RESOURCES;VERSION;COMPONENT" "")
  _vexlar_component_place(${target} "${function}")
  if(NOT DEFINED arg_RESOURCES)
    message(FATAL_ERROR "${function}: RESOURCES is required")
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION "${arg_RESOURCES}/${directory}")
  if(arg_CURRENT)
    set(record "${CMAKE_CURRENT_BINARY_DIR}/vexlar-install/${target}/version-${component}.txt")
    file(GENERATE OUTPUT "${record}" CONTENT "${arg_VERSION}")
    install(FILES "${record}" DESTINATION "${arg_RESOURCES}")
  endif()
endfunction()
