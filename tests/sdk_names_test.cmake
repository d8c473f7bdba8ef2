# A game's names checked when it is built: a name the launcher does not export, a build against another
# C++ standard library than the launcher's, an entry without C linkage, an export that is not there: each
# fails the game's build naming the name.
# Usage: cmake -DBUILD_DIR= -DCONFIG= -DWORK= -DGENERATOR= -DMAKE_PROGRAM= -DCXX= [-DCXX_FLAGS=] -DRUNTIME=
#              -P sdk_names_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --config "${CONFIG}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# Builds the fixture game with the compiler and flags given; sets built and said.
function(build_game game compiler flags)
  get_filename_component(compiler_name "${compiler}" NAME)
  string(MAKE_C_IDENTIFIER "${game}-${compiler_name}-${flags}-${ARGN}" folder)
  set(build "${WORK}/${folder}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/sdk_name_check" -B "${build}"
    -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_CXX_COMPILER=${compiler}"
    "-DCMAKE_BUILD_TYPE=${CONFIG}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_PREFIX_PATH=${prefix}" -DGAME=${game}
    "-DEXPORTS=${ARGN}"
    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --config "${CONFIG}"
      OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE failed)
  endif()
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  if(failed)
    set(built FALSE PARENT_SCOPE)
  else()
    set(built TRUE PARENT_SCOPE)
  endif()
  set(said "${said}" PARENT_SCOPE)
endfunction()

# The build must fail, saying each of the texts.
function(expect_refused game compiler flags)
  build_game(${game} "${compiler}" "${flags}")
  foreach(expected IN LISTS ARGN)
    string(FIND "${said}" "${expected}" at)
    if(built OR at EQUAL -1)
      message(FATAL_ERROR "the build of ${game} with ${compiler} ${flags} was to fail, saying\n${expected}\n"
        "It said:\n${said}")
    endif()
  endforeach()
endfunction()

expect_refused(unknown_name "${CXX}" "${CXX_FLAGS}"
  "The game library unknown_name (" "uses names that the Vexlar launcher does not export and no library it links "
  "defines, so the launcher could not load it: standalone::util::save_cloud_progress(std::string const&) ")

expect_refused(cxx_entry "${CXX}" "${CXX_FLAGS}"
  "The game library cxx_entry (" "exports no library_main, the entry the launcher looks up: define it with C "
  "linkage as <vexlar/sdk.h> declares it")
function(expect_export_refused)
  build_game(probe "${CXX}" "${CXX_FLAGS}" probe_plugin_api)
  string(FIND "${said}" "does not define probe_plugin_api, which its VEXLAR_EXPORTS property names" at)
  if(built OR at EQUAL -1)
    message(FATAL_ERROR "a game exporting a name it does not define was not refused:\n${said}")
  endif()
endfunction()
expect_export_refused()
if(RUNTIME STREQUAL "libstdc++")
  expect_refused(probe "${CXX}" "${CXX_FLAGS} -D_GLIBCXX_USE_CXX11_ABI=0"
    "The game was built against libstdc++ with its old string ABI (_GLIBCXX_USE_CXX11_ABI=0) and the launcher "
    "against libstdc++")
endif()

# The other runtime, where this machine has it: libc++ with clang, or GCC's libstdc++.
set(word_size "")
if(CXX_FLAGS MATCHES "(^| )-m32( |$)")
  set(word_size -m32)
endif()
if(RUNTIME STREQUAL "libc++")
  set(other libstdc++)
  find_program(other_compiler NAMES g++ c++)
  set(other_flags "${word_size}")
else()
  set(other libc++)
  find_program(other_compiler NAMES clang++ clang++-14)
  set(other_flags "${word_size} -stdlib=libc++")
endif()
build_game(probe "${other_compiler}" "${other_flags}")
string(FIND "${said}" "The game was built against ${other} and the launcher against ${RUNTIME}: strings" said_so)
if(NOT other_compiler OR NOT said MATCHES "does not export" AND NOT built)
  message(STATUS "No ${other} to build a game with here (${other_compiler} ${other_flags}: ${said}); that case is left out")
elseif(built OR said_so EQUAL -1)
  message(FATAL_ERROR "a game built against ${other} was not refused for it:\n${said}")
endif()
