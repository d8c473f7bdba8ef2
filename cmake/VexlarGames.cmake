# What every game library gets from the SDK without a call of its own. Shipped in the Vexlar package.
#
# At the end of the directory that found the Vexlar package, each MODULE library there or below that links
# Vexlar::sdk (directly or through a static library) is set up as a game, and so is each SHARED library that
# vexlar_add_game_component or vexlar_add_launch_test names; other shared libraries, such as a game's own
# engine, are left as they are.
#
# - It exports library_main alone, and the names in its VEXLAR_EXPORTS property (C names) besides.
# - Linux: its build fails, naming each name, when it uses a name that neither the launcher exports nor a
#   library it links defines, when it was built against another C++ standard library than the launcher,
#   or when it lacks a name it should export (library_main with C linkage, or one of VEXLAR_EXPORTS).
#   Set its VEXLAR_NAME_CHECK property to OFF for a game that resolves such names itself.
# - Apple: a MODULE binds the launcher's names to the launcher (-bundle_loader), so that a name the launcher
#   does not export fails its link; Release builds are dead-stripped; and its architectures must include
#   each of the launcher's.

function(_vexlar_watch_games)
  get_property(watching DIRECTORY PROPERTY VEXLAR_WATCHING_GAMES)
  if(NOT watching)
    set_property(DIRECTORY PROPERTY VEXLAR_WATCHING_GAMES TRUE)
    cmake_language(DEFER CALL _vexlar_set_up_games "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()

function(_vexlar_set_up_games directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(done ${target} VEXLAR_GAME_SET_UP)
    get_target_property(named ${target} VEXLAR_GAME)
    if((type STREQUAL "MODULE_LIBRARY" OR (type STREQUAL "SHARED_LIBRARY" AND named)) AND NOT done)
      set(seen "")
      _vexlar_links_sdk(${target} links)
      if(links)
        _vexlar_set_up_game(${target})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _vexlar_set_up_games("${subdirectory}")
  endforeach()
endfunction()

# Whether target links Vexlar::sdk itself or through the usage requirements of what it links.
function(_vexlar_links_sdk target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND libraries ${interface})
  endif()
  foreach(library IN LISTS libraries)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
    if(library STREQUAL "Vexlar::sdk")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET "${library}" AND NOT library IN_LIST seen)
      list(APPEND seen "${library}")
      set(seen "${seen}" PARENT_SCOPE)
      _vexlar_links_sdk("${library}" links)
      if(links)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(_vexlar_set_up_game target)
  set_target_properties(${target} PROPERTIES VEXLAR_GAME_SET_UP TRUE)
  get_target_property(exports ${target} VEXLAR_EXPORTS)
  if(NOT exports)
    set(exports "")
  endif()
  list(PREPEND exports library_main)
  if(APPLE)
    _vexlar_check_architectures(${target})
    foreach(name IN LISTS exports)
      target_link_options(${target} PRIVATE "LINKER:-exported_symbol,_${name}")
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE "LINKER:-bundle_loader,$<TARGET_FILE:Vexlar::launcher>")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:Vexlar::launcher>")
      get_target_property(built_here Vexlar::launcher ALIASED_TARGET)
      if(built_here)
        add_dependencies(${target} ${built_here})
      endif()
    else()
      # A dynamic library cannot name its loader; the launcher's names are then looked up at load.
      target_link_options(${target} PRIVATE "LINKER:-undefined,dynamic_lookup")
    endif()
    target_link_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:LINKER:-dead_strip>")
  else()
    set(map "${CMAKE_CURRENT_BINARY_DIR}/vexlar/exports/${target}.map")
    list(JOIN exports ";\n    " names)
    file(CONFIGURE OUTPUT "${map}" CONTENT "{\n  global:\n    ${names};\n  local: *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
    get_target_property(check ${target} VEXLAR_NAME_CHECK)
    if(check OR check STREQUAL "check-NOTFOUND")
      _vexlar_check_names(${target} "${exports}")
    endif()
  endif()
endfunction()

function(_vexlar_check_architectures target)
  get_target_property(archs ${target} OSX_ARCHITECTURES)
  if(NOT archs)
    set(archs "${CMAKE_OSX_ARCHITECTURES}")
  endif()
  foreach(arch IN LISTS VEXLAR_OSX_ARCHITECTURES)
    if(archs AND NOT arch IN_LIST archs)
      message(FATAL_ERROR "The game library ${target} is built for ${archs}, without the ${arch} slice that the "
        "Vexlar launcher has (${VEXLAR_OSX_ARCHITECTURES}): the launcher could not load it there. Leave "
        "CMAKE_OSX_ARCHITECTURES unset, so that games get the launcher's, or include ${arch}.")
    endif()
  endforeach()
endfunction()

# A link of the built game against the launcher's exported names, beside its real link, which fails
# where the game's imports would fail its load; and a look at what the game exports.
function(_vexlar_check_names target exports)
  set(config "")
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(config "-$<CONFIG>")
  endif()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/vexlar/names/${target}${config}.checked")
  string(REPLACE ";" "," wanted "${exports}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DGAME=$<TARGET_FILE:${target}>" "-DTARGET=${target}"
            "-DEXPORTS=$<TARGET_FILE:Vexlar::launcher_exports>" "-DCXX=${CMAKE_CXX_COMPILER}"
            "-DFLAGS=${CMAKE_CXX_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}" "-DRUNTIME=${VEXLAR_CXX_RUNTIME}" "-DSTAMP=${stamp}"
            "-DNM=${CMAKE_NM}" "-DWANTED=${wanted}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VexlarNameCheck.cmake"
    DEPENDS ${target} "$<TARGET_FILE:${target}>" "$<TARGET_FILE:Vexlar::launcher_exports>"
    COMMENT "Checking the names that ${target} takes from the Vexlar launcher"
    VERBATIM)
  add_custom_target(${target}_vexlar_names ALL DEPENDS "${stamp}")
  # A bundle is assembled only from games whose names passed.
  get_property(bundles TARGET ${target} PROPERTY VEXLAR_BUNDLES)
  foreach(bundle IN LISTS bundles)
    add_dependencies(${bundle}_bundle ${target}_vexlar_names)
  endforeach()
endfunction()
