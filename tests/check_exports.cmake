# Checks that the launcher's dynamic symbol table holds exactly the names it exports to game libraries;
# with ARCH, that the export trie of that Mach-O slice does.
# Usage: cmake -DNM=<nm> -DEXECUTABLE=<launcher> [-DARCH=<slice>] [-DEXTRA_ALLOWED=<regex>] -P check_exports.cmake
cmake_minimum_required(VERSION 3.25)

set(expected
  "main"
  "standalone::util::read_component_local_version(std::string const&)"
  "standalone::util::write_component_local_version(std::string const&, std::string const&)"
  "standalone::util::clear_component_local_version(std::string const&)"
  "standalone::util::get_component_local_directory(std::string const&, std::string const&)"
  "standalone::util::has_initial_run()"
  "standalone::util::set_has_initial_run()"
  "standalone::util::startup_went_ok()"
  "standalone::util::set_startup_went_ok()"
  "standalone::util::clear_startup_went_ok()"
  "standalone::util::BINARY_COMPONENT"
  "standalone::util::VERSION_ZERO"
  "interactive::util::set_interactive_cwd()"
  "run_library_main(std::string const&, bool, std::string const&, int&, int, char**, std::string&)"
  "show_message(std::string const&)")

if(NOT NM OR NOT EXISTS "${EXECUTABLE}")
  message(FATAL_ERROR "need NM (got '${NM}') and the launcher (got '${EXECUTABLE}')")
endif()
if(ARCH)
  set(table_name "export trie of the ${ARCH} slice of ${EXECUTABLE}")
  set(list_table "${NM}" --arch=${ARCH} --dyldinfo-only --extern-only --defined-only -C "${EXECUTABLE}")
else()
  set(table_name "dynamic symbol table of ${EXECUTABLE}")
  set(list_table "${NM}" -D --defined-only -C "${EXECUTABLE}")
endif()
execute_process(COMMAND ${list_table} OUTPUT_VARIABLE table RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR table STREQUAL "")
  message(FATAL_ERROR "${NM} could not list the ${table_name}: ${errors}")
endif()

set(found "")
set(unexpected "")
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  elseif(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) (.+)$")
    list(APPEND unexpected "unreadable line: ${line}")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  # Mach-O spells every C name with a leading underscore; demangling takes it off the C++ names only.
  if(ARCH AND name MATCHES "^_([^:(]+)$")
    set(name "${CMAKE_MATCH_1}")
  endif()
  # Data the C library and libstdc++ define, copied into the executable by the linker.
  if(name MATCHES "@(GLIBC|GLIBCXX|CXXABI)_[0-9.]+$" AND type MATCHES "^[BDRVu]$")
    continue()
  endif()
  # The process start-up symbol of glibc's crt1.o, which libc looks up in the executable.
  if(name STREQUAL "_IO_stdin_used" AND type STREQUAL "R")
    continue()
  endif()
  if(EXTRA_ALLOWED AND name MATCHES "${EXTRA_ALLOWED}")
    continue()
  endif()
  string(REPLACE "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >" "std::string" name "${name}")
  string(REPLACE "std::basic_string<char, std::char_traits<char>, std::allocator<char> >" "std::string" name "${name}")
  string(REPLACE "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >" "std::string" name "${name}")
  string(REPLACE "[abi:cxx11]" "" name "${name}")
  if(name IN_LIST expected)
    list(APPEND found "${name}")
  else()
    list(APPEND unexpected "${type} ${name}")
  endif()
endforeach()

set(missing "")
foreach(name IN LISTS expected)
  if(NOT name IN_LIST found)
    list(APPEND missing "${name}")
  endif()
endforeach()

if(missing OR unexpected)
  list(JOIN missing "\n  " missing)
  list(JOIN unexpected "\n  " unexpected)
  message(FATAL_ERROR "${table_name} is wrong\nmissing:\n  ${missing}\nunexpected:\n  ${unexpected}")
endif()
list(LENGTH found count)
message(STATUS "${count} exported names, as expected")
