# A game's own application bundle around the Vexlar launcher, assembled at build time and installed.
# Shipped in the Vexlar package.
#
# vexlar_add_bundle(<name> IDENTIFIER <identifier> VERSION <version>
#                   [NAME <display name>] [ICON <file.icns>] [COPYRIGHT <text>] [CATEGORY <uti>] [PLIST <file>]
#                   [OUTPUT_DIRECTORY <dir>] [INSTALL_COMPONENT <component>])
#   The target <name>_bundle assembles <dir>/<name>.app (<dir>: CMAKE_CURRENT_BINARY_DIR, in a folder per
#   configuration under a multi-configuration generator), and `cmake --install` puts <name>.app at the prefix:
#   Contents/MacOS/<name>, the launcher; Contents/Info.plist; the icon, if any, and the games that
#   vexlar_add_game_component(<target> BUNDLE <name> ...) places, in Contents/Resources.
#   <name>             the executable's file name: letters, digits and "_.+-"
#   IDENTIFIER         CFBundleIdentifier: letters, digits, hyphens and periods
#   VERSION            CFBundleShortVersionString and CFBundleVersion: one to three non-negative integers
#                      separated by periods
#   NAME               CFBundleName, <name> unless given
#   ICON               copied into Contents/Resources as CFBundleIconFile
#   COPYRIGHT          NSHumanReadableCopyright
#   CATEGORY           LSApplicationCategoryType, public.app-category.games unless given
#   PLIST              a property list whose top-level keys are added to Info.plist
#   OUTPUT_DIRECTORY   where the build assembles the bundle instead of CMAKE_CURRENT_BINARY_DIR
#   INSTALL_COMPONENT  puts the install rules into this component, left out of a plain `cmake --install`
# LSMinimumSystemVersion is the launcher's oldest macOS, or CMAKE_OSX_DEPLOYMENT_TARGET where that is later.

include_guard(GLOBAL)

# Stops the configure on what cmake_parse_arguments left over or found without a value.
function(_vexlar_check_arguments function)
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 first)
    message(FATAL_ERROR "${function}: unknown argument '${first}'")
  endif()
  if(arg_KEYWORDS_MISSING_VALUES)
    list(GET arg_KEYWORDS_MISSING_VALUES 0 first)
    message(FATAL_ERROR "${function}: ${first} needs a value")
  endif()
endfunction()

# Stops the configure unless target is a library the launcher can load; what names it in the message.
function(_vexlar_check_game_target function what target)
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${function}: ${what} is no target; name the game library's target")
  endif()
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(MODULE|SHARED)_LIBRARY$")
    message(FATAL_ERROR "${function}: ${what} is a ${type}; the launcher loads a MODULE or SHARED library")
  endif()
  set_target_properties(${target} PROPERTIES VEXLAR_GAME TRUE)
endfunction()

# Whether path lies in directory or below it, links resolved.
function(_vexlar_lies_in path directory out)
  file(REAL_PATH "${path}" path)
  file(REAL_PATH "${directory}" directory)
  file(RELATIVE_PATH inside "${directory}" "${path}")
  if(inside MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${inside}")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# A build of a game writes into its own build tree, never into the package it builds against; a build tree
# may lie below the package's prefix (a package in /usr/local, a build in /usr/local/src/game/build).
function(_vexlar_check_outside_package function keyword directory)
  if(NOT VEXLAR_PREFIX)
    return()
  endif()
  get_filename_component(directory "${directory}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  _vexlar_lies_in("${directory}" "${VEXLAR_PREFIX}" in_package)
  _vexlar_lies_in("${directory}" "${CMAKE_BINARY_DIR}" in_build)
  if(in_package AND NOT in_build)
    message(FATAL_ERROR "${function}: ${keyword} ${directory} lies inside the installed Vexlar package at "
      "${VEXLAR_PREFIX}; a game's build writes into its own build tree only. Give a directory of this build "
      "(vexlar_add_bundle's bundle is one).")
  endif()
endfunction()

function(_vexlar_xml_escaped text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The top-level <key>s of a property list file, and the XML of their entries.
function(_vexlar_plist_entries function file keys_out xml_out)
  file(READ "${file}" text LIMIT 8)
  if(text STREQUAL "bplist00")
    message(FATAL_ERROR "${function}: PLIST ${file} is a binary property list; give it as XML "
      "(plutil -convert xml1 on a Mac, or Python's plistlib)")
  endif()
  file(READ "${file}" text)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
  if(NOT text MATCHES "<plist[^>]*>[ \t\r\n]*<dict>(.*)</dict>[ \t\r\n]*</plist>")
    message(FATAL_ERROR "${function}: PLIST ${file} is not a property list whose top level is a <dict>")
  endif()
  set(rest "${CMAKE_MATCH_1}")
  set(keys "")
  set(xml "")
  while(TRUE)
    string(REGEX REPLACE "^[ \t\r\n]+" "" rest "${rest}")
    if(rest STREQUAL "")
      break()
    endif()
    if(NOT rest MATCHES "^<key>([^<]*)</key>[ \t\r\n]*")
      message(FATAL_ERROR "${function}: PLIST ${file}: expected a <key> where it has: ${rest}")
    endif()
    set(key "${CMAKE_MATCH_1}")
    string(LENGTH "${CMAKE_MATCH_0}" length)
    string(SUBSTRING "${rest}" ${length} -1 rest)
    # A value is one element; a <dict> or <array> ends where its nesting does.
    set(value "")
    # Each on its own: if() evaluates every MATCHES of a condition, and the last one sets CMAKE_MATCH_0.
    if(rest MATCHES "^<(true|false|string|integer|real|date|data|dict|array)/>")
      set(value "${CMAKE_MATCH_0}")
    elseif(rest MATCHES "^<(string|integer|real|date|data)>[^<]*</(string|integer|real|date|data)>")
      set(value "${CMAKE_MATCH_0}")
    elseif(rest MATCHES "^<(dict|array)>")
      set(depth 0)
      set(scan "${rest}")
      while(TRUE)
        string(REGEX MATCH "<(/?)(dict|array)(/?)>" tag "${scan}")
        if(tag STREQUAL "")
          message(FATAL_ERROR "${function}: PLIST ${file}: the value of ${key} never ends")
        endif()
        if("${CMAKE_MATCH_1}" STREQUAL "/")
          math(EXPR depth "${depth} - 1")
        elseif("${CMAKE_MATCH_3}" STREQUAL "")
          math(EXPR depth "${depth} + 1")
        endif()
        string(FIND "${scan}" "${tag}" at)
        string(LENGTH "${tag}" length)
        math(EXPR end "${at} + ${length}")
        string(SUBSTRING "${scan}" 0 ${end} part)
        string(APPEND value "${part}")
        string(SUBSTRING "${scan}" ${end} -1 scan)
        if(depth EQUAL 0)
          break()
        endif()
      endwhile()
    else()
      message(FATAL_ERROR "${function}: PLIST ${file}: cannot read the value of ${key}")
    endif()
    string(LENGTH "${value}" length)
    string(SUBSTRING "${rest}" ${length} -1 rest)
    list(APPEND keys "${key}")
    string(APPEND xml "\t<key>${key}</key>\n\t${value}\n")
  endwhile()
  set(${keys_out} "${keys}" PARENT_SCOPE)
  set(${xml_out} "${xml}" PARENT_SCOPE)
endfunction()

# Writes out an Info.plist from the package's template; MORE is extra XML entries, ready to insert.
function(_vexlar_write_info_plist out)
  cmake_parse_arguments(PARSE_ARGV 1 plist "" "EXECUTABLE;IDENTIFIER;NAME;VERSION;MORE" "")
  _vexlar_xml_escaped("${plist_NAME}" MACOSX_BUNDLE_BUNDLE_NAME)
  set(MACOSX_BUNDLE_EXECUTABLE_NAME "${plist_EXECUTABLE}")
  set(MACOSX_BUNDLE_GUI_IDENTIFIER "${plist_IDENTIFIER}")
  set(MACOSX_BUNDLE_SHORT_VERSION_STRING "${plist_VERSION}")
  set(MACOSX_BUNDLE_BUNDLE_VERSION "${plist_VERSION}")
  set(VEXLAR_MINIMUM_SYSTEM "${VEXLAR_MINIMUM_MACOS}")
  if(CMAKE_OSX_DEPLOYMENT_TARGET VERSION_GREATER VEXLAR_MINIMUM_SYSTEM)
    set(VEXLAR_MINIMUM_SYSTEM "${CMAKE_OSX_DEPLOYMENT_TARGET}")
  endif()
  set(VEXLAR_MORE_KEYS "${plist_MORE}")
  configure_file("${VEXLAR_INFO_PLIST_TEMPLATE}" "${out}")
endfunction()

function(vexlar_add_bundle name)
  set(function "vexlar_add_bundle(${name})")
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "IDENTIFIER;VERSION;NAME;ICON;COPYRIGHT;CATEGORY;PLIST;OUTPUT_DIRECTORY;INSTALL_COMPONENT" "")
  _vexlar_check_arguments("${function}")
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$" OR name MATCHES "^\\.\\.?$")
    message(FATAL_ERROR "${function}: the bundle's name becomes its executable's file name and a target's name: "
      "letters, digits and \"_.+-\" only; NAME gives it a display name with any characters")
  endif()
  if(TARGET ${name}_bundle)
    message(FATAL_ERROR "${function}: there is a bundle of this name already (target ${name}_bundle)")
  endif()
  foreach(keyword IN ITEMS IDENTIFIER VERSION)
    if(NOT DEFINED arg_${keyword})
      message(FATAL_ERROR "${function}: ${keyword} is required")
    endif()
  endforeach()
  if(NOT arg_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$")
    message(FATAL_ERROR "${function}: IDENTIFIER '${arg_IDENTIFIER}' is no bundle identifier: letters, digits, "
      "hyphens and periods, with no empty part between periods, such as org.example.starfall")
  endif()
  if(NOT arg_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "${function}: VERSION '${arg_VERSION}' must be one to three non-negative integers "
      "separated by periods, such as 2.3.1, as CFBundleShortVersionString requires")
  endif()
  if(NOT DEFINED arg_CATEGORY)
    set(arg_CATEGORY public.app-category.games)
  endif()
  if(NOT arg_CATEGORY MATCHES "^public\\.app-category\\.[a-z-]+$")
    message(FATAL_ERROR "${function}: CATEGORY '${arg_CATEGORY}' is no application category type, such as "
      "public.app-category.games or public.app-category.action-games")
  endif()
  if(NOT DEFINED arg_NAME)
    set(arg_NAME "${name}")
  endif()
  foreach(keyword IN ITEMS ICON PLIST)
    if(DEFINED arg_${keyword})
      get_filename_component(arg_${keyword} "${arg_${keyword}}" ABSOLUTE)
      if(NOT EXISTS "${arg_${keyword}}" OR IS_DIRECTORY "${arg_${keyword}}")
        message(FATAL_ERROR "${function}: ${keyword} ${arg_${keyword}} is no file")
      endif()
    endif()
  endforeach()
  set(directory "${CMAKE_CURRENT_BINARY_DIR}")
  if(DEFINED arg_OUTPUT_DIRECTORY)
    get_filename_component(directory "${arg_OUTPUT_DIRECTORY}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    _vexlar_check_outside_package("${function}" OUTPUT_DIRECTORY "${directory}")
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    string(APPEND directory "/$<CONFIG>")
  endif()

  set(more "")
  set(taken CFBundleExecutable=name CFBundleIdentifier=IDENTIFIER CFBundleName=NAME CFBundleVersion=VERSION
    CFBundleShortVersionString=VERSION CFBundlePackageType= CFBundleInfoDictionaryVersion=
    LSMinimumSystemVersion=CMAKE_OSX_DEPLOYMENT_TARGET LSApplicationCategoryType=CATEGORY)
  if(DEFINED arg_ICON)
    get_filename_component(icon "${arg_ICON}" NAME)
    string(APPEND more "\t<key>CFBundleIconFile</key>\n\t<string>${icon}</string>\n")
    list(APPEND taken CFBundleIconFile=ICON)
  endif()
  if(DEFINED arg_COPYRIGHT)
    _vexlar_xml_escaped("${arg_COPYRIGHT}" copyright)
    string(APPEND more "\t<key>NSHumanReadableCopyright</key>\n\t<string>${copyright}</string>\n")
    list(APPEND taken NSHumanReadableCopyright=COPYRIGHT)
  endif()
  string(APPEND more "\t<key>LSApplicationCategoryType</key>\n\t<string>${arg_CATEGORY}</string>\n")
  if(DEFINED arg_PLIST)
    _vexlar_plist_entries("${function}" "${arg_PLIST}" keys xml)
    foreach(entry IN LISTS taken)
      string(REPLACE "=" ";" entry "${entry}")
      list(GET entry 0 key)
      list(GET entry 1 source)
      if(key IN_LIST keys)
        if(source)
          set(source "; it comes from ${source}")
        endif()
        message(FATAL_ERROR "${function}: PLIST ${arg_PLIST} sets ${key}, which the bundle sets itself${source}")
      endif()
    endforeach()
    string(APPEND more "${xml}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arg_PLIST}")
  endif()
  set(staged "${CMAKE_CURRENT_BINARY_DIR}/vexlar/${name}.app")
  _vexlar_write_info_plist("${staged}/Info.plist" EXECUTABLE "${name}" IDENTIFIER "${arg_IDENTIFIER}"
    NAME "${arg_NAME}" VERSION "${arg_VERSION}" MORE "${more}")

  set(contents "${name}.app/Contents")
  set(stamp "${staged}/assembled$<$<BOOL:${multi_config}>:-$<CONFIG>>")
  set(manifest "${staged}/manifest$<$<BOOL:${multi_config}>:-$<CONFIG>>.txt")
  add_custom_target(${name}_bundle ALL DEPENDS "${stamp}")
  set_target_properties(${name}_bundle PROPERTIES
    VEXLAR_BUNDLE_DIRECTORY "${directory}/${name}.app" VEXLAR_MANIFEST_FILE "${manifest}"
    VEXLAR_STAGING_DIRECTORY "${staged}" VEXLAR_INSTALL_COMPONENT "${arg_INSTALL_COMPONENT}")
  _vexlar_bundle_add(${name} "${contents}/MacOS/${name}" "$<TARGET_FILE:Vexlar::launcher>")
  get_target_property(built_here Vexlar::launcher ALIASED_TARGET)
  if(built_here)
    add_dependencies(${name}_bundle ${built_here})
  endif()
  _vexlar_bundle_add(${name} "${contents}/Info.plist" "${staged}/Info.plist")
  if(DEFINED arg_ICON)
    _vexlar_bundle_add(${name} "${contents}/Resources/${icon}" "${arg_ICON}")
  endif()
  file(GENERATE OUTPUT "${manifest}" CONTENT
    "$<JOIN:$<TARGET_GENEX_EVAL:${name}_bundle,$<TARGET_PROPERTY:${name}_bundle,VEXLAR_MANIFEST>>,\n>\n")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=${manifest}" "-DDIRECTORY=${directory}" "-DBUNDLE=${name}.app"
            "-DSTAMP=${stamp}" -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VexlarBundleAssemble.cmake"
    DEPENDS "${manifest}" "$<TARGET_GENEX_EVAL:${name}_bundle,$<TARGET_PROPERTY:${name}_bundle,VEXLAR_SOURCES>>"
    COMMENT "Assembling ${name}.app"
    VERBATIM COMMAND_EXPAND_LISTS)

  # Checked once the whole project has placed its games, in whatever directory; a deferred call reads its
  # arguments only when it runs, so the name goes in as text.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _vexlar_check_bundle_starts [[${name}]])")

  _vexlar_install_options(${name} install)
  install(PROGRAMS "$<TARGET_FILE:Vexlar::launcher>" DESTINATION "${contents}/MacOS" RENAME "${name}" ${install})
  install(FILES "${staged}/Info.plist" DESTINATION "${contents}" ${install})
  if(DEFINED arg_ICON)
    install(FILES "${arg_ICON}" DESTINATION "${contents}/Resources" ${install})
  endif()
endfunction()

# The launcher reads version-binary.txt before anything else: without it, no start of the bundle gets far.
function(_vexlar_check_bundle_starts bundle)
  get_target_property(current ${bundle}_bundle VEXLAR_CURRENT_binary)
  if(NOT current)
    message(FATAL_ERROR "vexlar_add_bundle(${bundle}): no game is placed in ${bundle}.app as its current binary "
      "version, so the launcher would find no game to start: give one vexlar_add_game_component(<target> "
      "BUNDLE ${bundle} VERSION <version> CURRENT)")
  endif()
endfunction()

# Adds one file to what the bundle's assembly copies: to, below the bundle's directory; from, any file.
function(_vexlar_bundle_add bundle to from)
  set_property(TARGET ${bundle}_bundle APPEND PROPERTY VEXLAR_MANIFEST "${to}\t${from}")
  set_property(TARGET ${bundle}_bundle APPEND PROPERTY VEXLAR_SOURCES "${from}")
endfunction()

function(_vexlar_install_options bundle out)
  get_target_property(component ${bundle}_bundle VEXLAR_INSTALL_COMPONENT)
  if(component)
    set(${out} COMPONENT "${component}" EXCLUDE_FROM_ALL PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
