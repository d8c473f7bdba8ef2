# Places a game library into a bundle's Resources as an installed component.
#
# vexlar_add_game_component(<target> RESOURCES <dir> VERSION <version> [COMPONENT <name>] [CURRENT])
#   builds the MODULE library <target> as <dir>/cmp-<name>-<version>/game_library.dylib;
#   CURRENT also records <version> in <dir>/version-<name>.txt, so that the launcher starts it.
#   <name> defaults to "binary", the component the launcher starts.
function(vexlar_add_game_component target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "CURRENT" "RESOURCES;VERSION;COMPONENT" "")
  if(NOT arg_RESOURCES OR NOT DEFINED arg_VERSION)
    message(FATAL_ERROR "vexlar_add_game_component(${target}): RESOURCES and VERSION are required")
  endif()
  if(NOT arg_COMPONENT)
    set(arg_COMPONENT binary)
  endif()
  # $<1:...> keeps multi-config generators from adding a per-configuration folder.
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME game_library
    SUFFIX ".dylib"
    LIBRARY_OUTPUT_DIRECTORY "$<1:${arg_RESOURCES}/cmp-${arg_COMPONENT}-${arg_VERSION}>")
  if(arg_CURRENT)
    file(GENERATE OUTPUT "${arg_RESOURCES}/version-${arg_COMPONENT}.txt" CONTENT "${arg_VERSION}")
  endif()
endfunction()
