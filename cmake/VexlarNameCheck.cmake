# The check of a built game library's names, run after each link of a game. Shipped in the Vexlar package.
#
# It links the game against the names the Vexlar launcher exports, as the loader will bind it, and fails
# naming each name that neither the launcher nor a library the game links defines; then it fails naming
# each name in WANTED that the game does not export.
# Usage: cmake -DGAME=<library> -DTARGET=<name> -DEXPORTS=<stub> -DCXX=<compiler> [-DFLAGS=<flags>]
#              -DRUNTIME=<libstdc++|libc++> -DNM=<nm> -DWANTED=<name,...> -DSTAMP=<file> -P VexlarNameCheck.cmake
cmake_minimum_required(VERSION 3.25)

separate_arguments(flags UNIX_COMMAND "${FLAGS}")
set(probe "${STAMP}.so")
file(REMOVE "${STAMP}")
# Ninja makes an output's directory; make does not.
get_filename_component(directory "${STAMP}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
# An executable's link would report the undefined names of the libraries it links; this one asks for that.
execute_process(COMMAND "${CXX}" ${flags} -shared -o "${probe}" "-Wl,--no-allow-shlib-undefined"
                        "-Wl,--no-as-needed" "${GAME}" "${EXPORTS}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
file(REMOVE "${probe}")
if(NOT failed)
  execute_process(COMMAND "${NM}" -D --defined-only "${GAME}" OUTPUT_VARIABLE table RESULT_VARIABLE unread)
  string(REPLACE "," ";" wanted "${WANTED}")
  set(missing "")
  foreach(name IN LISTS wanted)
    if(NOT unread AND NOT table MATCHES "(^|\n)[0-9a-f]+ [A-Za-z] ${name}(\n|$)")
      list(APPEND missing "${name}")
    endif()
  endforeach()
  if("library_main" IN_LIST missing)
    message(FATAL_ERROR "The game library ${TARGET} (${GAME}) exports no library_main, the entry the launcher "
      "looks up: define it with C linkage as <vexlar/sdk.h> declares it, extern \"C\" int library_main(int argc, "
      "char** argv); a definition of other parameters or without extern \"C\" is another function.")
  elseif(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "The game library ${TARGET} (${GAME}) does not define ${missing}, which its VEXLAR_EXPORTS "
      "property names: define each with C linkage, or take it off the list.")
  endif()
  file(TOUCH "${STAMP}")
  return()
endif()

# GNU ld, gold and lld each word the name's line their own way.
set(names "")
set(runtimes "")
string(REPLACE "\n" ";" lines "${said}")
foreach(line IN LISTS lines)
  string(FIND "${line}" "undefined reference to " at)
  if(at EQUAL -1)
    continue()
  endif()
  math(EXPR at "${at} + 23")
  string(SUBSTRING "${line}" ${at} -1 name)
  string(REGEX REPLACE " \\[--no-allow-shlib-undefined\\]$" "" name "${name}")
  string(REGEX REPLACE "^[`']|'$" "" name "${name}")
  if(name MATCHES "std::__1::")
    list(APPEND runtimes libc++)
  elseif(name MATCHES "std::__cxx11::")
    list(APPEND runtimes libstdc++)
  elseif(name MATCHES "std::(basic_)?string")
    # The demangler spells the old string ABI's std::string short; the others spell theirs out.
    list(APPEND runtimes "libstdc++ with its old string ABI (_GLIBCXX_USE_CXX11_ABI=0)")
  endif()
  string(REPLACE "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >" "std::string" name "${name}")
  string(REPLACE "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >" "std::string" name "${name}")
  string(REPLACE "std::basic_string<char, std::char_traits<char>, std::allocator<char> >" "std::string" name "${name}")
  list(APPEND names "${name}")
endforeach()
if(NOT names)
  message(FATAL_ERROR "The check of the names that ${TARGET} takes from the Vexlar launcher could not link:\n${said}")
endif()
list(REMOVE_DUPLICATES names)
list(REMOVE_DUPLICATES runtimes)
list(REMOVE_ITEM runtimes "${RUNTIME}")

set(report "")
foreach(name IN LISTS names)
  string(APPEND report "  ${name}\n")
endforeach()
string(CONCAT report "The game library ${TARGET} (${GAME}) uses names that the Vexlar launcher does not export "
  "and no library it links defines, so the launcher could not load it:\n${report}"
  "The launcher exports what <vexlar/sdk.h> declares and nothing else; a name the launcher does not export "
  "is a typo, a name of another SDK version, or a library left out of the game's link.")
if(runtimes)
  string(APPEND report "\nThe game was built against ${runtimes} and the launcher against ${RUNTIME}: strings "
    "cross between them, so the launcher's names take ${RUNTIME}'s strings. Build the game with ${RUNTIME}.")
endif()
message(FATAL_ERROR "${report}")
