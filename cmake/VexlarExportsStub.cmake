# Writes a C++ source that defines, by linkage name, every name in the launcher's dynamic symbol table: the
# shared library built from it stands in for the launcher when a game's names are checked at build time.
# Usage: cmake -DNM=<nm> -DLAUNCHER=<executable> -DOUTPUT=<file.cpp> -P VexlarExportsStub.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${NM}" -D --defined-only "${LAUNCHER}" OUTPUT_VARIABLE table COMMAND_ERROR_IS_FATAL ANY)
set(source "// Made from the dynamic symbol table of ${LAUNCHER}; the bodies are never run.\nextern \"C\" {\n")
set(count 0)
string(REPLACE "\n" ";" lines "${table}")
foreach(line IN LISTS lines)
  # Versioned names are the runtime's, copied into the executable; main and the C library's are no game's.
  if(NOT line MATCHES "^[0-9a-f]+ ([A-Za-z]) ([^@]+)$")
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(name MATCHES "^(main|_IO_stdin_used)$")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  if(type MATCHES "^[TtWi]$")
    string(APPEND source "void vexlar_name_${count}() __asm__(\"${name}\");\nvoid vexlar_name_${count}() {}\n")
  else()
    string(APPEND source "extern const char vexlar_name_${count}[1] __asm__(\"${name}\");\n"
                         "const char vexlar_name_${count}[1] = {0};\n")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${LAUNCHER} exports no name:\n${table}")
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${source}}\n" @ONLY)
