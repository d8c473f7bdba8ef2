# Assembles a bundle afresh from its manifest, whose lines are "<path below DIRECTORY>\t<file to copy there>":
# the bundle then holds what the build places in it and nothing that an earlier run of it left.
# Usage: cmake -DMANIFEST=<file> -DDIRECTORY=<dir> -DBUNDLE=<name>.app -DSTAMP=<file> -P VexlarBundleAssemble.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${MANIFEST}" manifest)
string(REPLACE "\n" ";" lines "${manifest}")
file(REMOVE_RECURSE "${DIRECTORY}/${BUNDLE}")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(FIND "${line}" "\t" tab)
  string(SUBSTRING "${line}" 0 ${tab} to)
  math(EXPR tab "${tab} + 1")
  string(SUBSTRING "${line}" ${tab} -1 from)
  get_filename_component(folder "${DIRECTORY}/${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${from}" "${DIRECTORY}/${to}")
endforeach()
file(TOUCH "${STAMP}")
