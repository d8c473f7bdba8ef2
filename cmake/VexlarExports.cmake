# Turns the list of exported C++ names into the linker's export list for the target platform.
#
# Each name becomes the prefix of its mangled name: length-prefixed parts fix the name exactly,
# and the rest (ABI tags, parameter types) differs between standard libraries.

function(_vexlar_mangled_prefix qualified_name out)
  string(REPLACE "::" ";" parts "${qualified_name}")
  set(encoded "")
  foreach(part IN LISTS parts)
    string(LENGTH "${part}" length)
    string(APPEND encoded "${length}${part}")
  endforeach()
  list(LENGTH parts depth)
  if(depth GREATER 1)
    set(${out} "_ZN${encoded}" PARENT_SCOPE)
  else()
    set(${out} "_Z${encoded}" PARENT_SCOPE)
  endif()
endfunction()

# vexlar_export_names(<target> <names-file>): export exactly the listed names, and main, from <target>.
function(vexlar_export_names target names_file)
  file(STRINGS "${names_file}" names REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${names_file}")
  if(APPLE)
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.txt")
    set(content "_main\n")
    foreach(name IN LISTS names)
      _vexlar_mangled_prefix("${name}" prefix)
      string(APPEND content "_${prefix}*\n")
    endforeach()
    file(WRITE "${list_file}" "${content}")
    target_link_options(${target} PRIVATE "LINKER:-exported_symbols_list,${list_file}")
  else()
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.map")
    # glibc's start-up object defines _IO_stdin_used; on i386 libc looks it up at start and, not
    # finding it, gives the process the stdio of glibc 2.0, whose streams a game cannot use wide.
    set(content "{\n  global:\n    main;\n    _IO_stdin_used;\n")
    foreach(name IN LISTS names)
      _vexlar_mangled_prefix("${name}" prefix)
      string(APPEND content "    ${prefix}*;\n")
    endforeach()
    string(APPEND content "  local: *;\n};\n")
    file(WRITE "${list_file}" "${content}")
    # The version script's "local: *" also hides the weak standard-library instantiations
    # that the linker would otherwise export because libstdc++ defines them too.
    target_link_options(${target} PRIVATE "LINKER:--export-dynamic" "LINKER:--version-script=${list_file}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${list_file}")
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()
