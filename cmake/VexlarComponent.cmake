# Places a game library into a bundle's Resources as an installed component, at build or install time.
# Shipped in the Vexlar package; the project's own demo uses it the same way.
#
# vexlar_add_game_component(<target> RESOURCES <dir> VERSION <version> [COMPONENT <name>] [CURRENT])
#   builds the MODULE library <target> as <dir>/cmp-<name>-<version>/game_library.dylib;
#   CURRENT also records <version> in <dir>/version-<name>.txt, so that the launcher starts it.
#   <name> defaults to "binary", the component the launcher starts.
#
# vexlar_install_game_component(<target> RESOURCES <dir> VERSION <version> [COMPONENT <name>] [CURRENT])
#   the same placement done by `cmake --install`; <dir> is relative to the install prefix
#   (Vexlar.app/Contents/Resources for the bundle installed beside it).

function(_vexlar_component_place target function)
  if(NOT arg_RESOURCES OR NOT DEFINED arg_VERSION)
    message(FATAL_ERROR "${function}(${target}): RESOURCES and VERSION are required")
  endif()
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT binary)
  endif()
  # The launcher takes the record's first white-space-delimited token; a longer version would never start.
  # Vertical tab and form feed count as white space too; CMake has no escape for them.
  string(ASCII 11 vertical_tab)
  string(ASCII 12 form_feed)
  if(arg_VERSION MATCHES "[ \t\r\n${vertical_tab}${form_feed}]")
    message(FATAL_ERROR "${function}(${target}): version '${arg_VERSION}' contains white space")
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME game_library SUFFIX ".dylib")
  set(component "${arg_COMPONENT}" PARENT_SCOPE)
  set(directory "cmp-${arg_COMPONENT}-${arg_VERSION}" PARENT_SCOPE)
endfunction()

function(vexlar_add_game_component target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CURRENT" "RESOURCES;VERSION;COMPONENT" "")
  _vexlar_component_place(${target} vexlar_add_game_component)
  # $<1:...> keeps multi-config generators from adding a per-configuration folder.
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "$<1:${arg_RESOURCES}/${directory}>")
  if(arg_CURRENT)
    file(GENERATE OUTPUT "${arg_RESOURCES}/version-${component}.txt" CONTENT "${arg_VERSION}")
  endif()
endfunction()

function(vexlar_install_game_component target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CURRENT" "RESOURCES;VERSION;COMPONENT" "")
  _vexlar_component_place(${target} vexlar_install_game_component)
  install(TARGETS ${target} LIBRARY DESTINATION "${arg_RESOURCES}/${directory}")
  if(arg_CURRENT)
    set(record "${CMAKE_CURRENT_BINARY_DIR}/vexlar-install/${target}/version-${component}.txt")
    file(GENERATE OUTPUT "${record}" CONTENT "${arg_VERSION}")
    install(FILES "${record}" DESTINATION "${arg_RESOURCES}")
  endif()
endfunction()
