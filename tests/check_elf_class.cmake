# Checks that the launcher and every game library were built for the word size of the build (32-bit for i386).
# Usage: cmake -DPOINTER_SIZE=<4|8> -DFILES=<file;...> -P check_elf_class.cmake
cmake_minimum_required(VERSION 3.25)

if(POINTER_SIZE EQUAL 4)
  set(expected "7f454c4601")
elseif(POINTER_SIZE EQUAL 8)
  set(expected "7f454c4602")
else()
  message(FATAL_ERROR "unknown pointer size '${POINTER_SIZE}'")
endif()
# The fifth byte of an ELF header is its class: 1 for 32-bit objects, 2 for 64-bit ones.
foreach(file IN LISTS FILES)
  file(READ "${file}" header LIMIT 5 HEX)
  if(NOT header STREQUAL expected)
    message(FATAL_ERROR "${file} starts with ${header}, not ${expected}")
  endif()
endforeach()
list(LENGTH FILES count)
message(STATUS "${count} files, each built for ${POINTER_SIZE}-byte pointers")
