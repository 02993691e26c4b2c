# The libFuzzer target for qv_fixmod's reader. libFuzzer needs clang, while the
# project compiler is gcc, so the harness and the tool's sources are compiled
# by a custom command with clang++ (only when it is found and can link a
# fuzzer). CTest runs it briefly on a seed corpus that fixmod_seedgen writes.
find_program(RIVO_CLANGXX NAMES clang++ clang++-14)

if(RIVO_CLANGXX AND NOT DEFINED RIVO_CLANG_FUZZER_WORKS)
  set(_probe_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe)
  file(MAKE_DIRECTORY ${_probe_dir})
  file(WRITE ${_probe_dir}/probe.cpp
    "#include <cstddef>\n#include <cstdint>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${RIVO_CLANGXX} -std=c++20 -fsanitize=fuzzer,address,undefined
            ${_probe_dir}/probe.cpp -o ${_probe_dir}/probe
    RESULT_VARIABLE _probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(_probe_rc EQUAL 0)
    set(RIVO_CLANG_FUZZER_WORKS ON CACHE INTERNAL "clang++ links -fsanitize=fuzzer")
  else()
    set(RIVO_CLANG_FUZZER_WORKS OFF CACHE INTERNAL "clang++ links -fsanitize=fuzzer")
  endif()
endif()

if(NOT RIVO_CLANGXX OR NOT RIVO_CLANG_FUZZER_WORKS)
  message(STATUS "fuzz_fixmod: no clang++ with libFuzzer; the fuzz target is not built")
  return()
endif()

add_executable(fixmod_seedgen tools/fixmod_seedgen.cpp)
target_include_directories(fixmod_seedgen PRIVATE ${CMAKE_SOURCE_DIR}/tests)

set(_fuzz_exe ${RIVO_FUZZ_BIN_DIR}/fuzz_fixmod)
set(_fuzz_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/fuzz_fixmod.cpp
  ${CMAKE_SOURCE_DIR}/tools/fixmod/fixmod.cpp)
add_custom_command(
  OUTPUT ${_fuzz_exe}
  COMMAND ${RIVO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}
          ${_fuzz_sources} -o ${_fuzz_exe}
  DEPENDS ${_fuzz_sources} ${CMAKE_SOURCE_DIR}/tools/fixmod/fixmod.h
  COMMENT "Building libFuzzer target fuzz_fixmod with clang++"
  VERBATIM)
add_custom_target(fuzz_fixmod ALL DEPENDS ${_fuzz_exe})

add_test(NAME fuzz_fixmod_short
  COMMAND ${CMAKE_COMMAND}
          -DFUZZER=${_fuzz_exe}
          -DSEEDGEN=$<TARGET_FILE:fixmod_seedgen>
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz_fixmod_work
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/run_fuzz_fixmod.cmake)
set_tests_properties(fuzz_fixmod_short PROPERTIES TIMEOUT 180)
