# libFuzzer target for the guest DEFLATE decoder and its containers. Like
# the other fuzz targets (fuzz_fixmod.cmake, included first, found clang++
# and probed it), the harness and the decoder's sources are compiled by a
# custom command with clang++; the runtime comes from the project's own
# static libraries. CTest runs it briefly on zlib-made seeds.
if(NOT RIVO_CLANGXX OR NOT RIVO_CLANG_FUZZER_WORKS)
  message(STATUS "fuzz_inflate: no clang++ with libFuzzer; the fuzz target is not built")
  return()
endif()

set(_fi_dir ${CMAKE_CURRENT_SOURCE_DIR}/guest/files/cache)
set(_fi_decoder ${CMAKE_SOURCE_DIR}/guest/files/cache)

add_executable(fuzz_inflate_seedgen guest/files/cache/fuzz_inflate_seedgen.cpp)
target_include_directories(fuzz_inflate_seedgen PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fuzz_inflate_seedgen PRIVATE ZLIB::ZLIB)

set(_fi_exe ${RIVO_FUZZ_BIN_DIR}/fuzz_inflate)
set(_fi_sources
  ${_fi_dir}/fuzz_inflate.cpp
  ${_fi_decoder}/inflate.cpp
  ${_fi_decoder}/inflate_bits.cpp
  ${_fi_decoder}/inflate_containers.cpp
  ${CMAKE_SOURCE_DIR}/guest/host_state.cpp)
set(_fi_libs rivo_runtime rivo_hle rivo_platform rivo_graphics rivo_frontend)
set(_fi_lib_files)
foreach(_l ${_fi_libs})
  list(APPEND _fi_lib_files $<TARGET_FILE:${_l}>)
endforeach()
add_custom_command(
  OUTPUT ${_fi_exe}
  COMMAND ${RIVO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} -I${_fi_dir}
          ${_fi_sources} -Wl,--start-group ${_fi_lib_files} -Wl,--end-group
          -lSDL2 -lavcodec -lavutil -lvulkan -lpng -lz -lpthread -o ${_fi_exe}
  DEPENDS ${_fi_sources} ${_fi_decoder}/inflate_bits.h ${_fi_decoder}/cache.h
          ${_fi_dir}/inflate_fixture.h ${_fi_libs}
  COMMENT "Building libFuzzer target fuzz_inflate with clang++"
  VERBATIM)
add_custom_target(fuzz_inflate ALL DEPENDS ${_fi_exe})

add_test(NAME fuzz_inflate_short
  COMMAND ${CMAKE_COMMAND}
          -DFUZZER=${_fi_exe}
          -DSEEDGEN=$<TARGET_FILE:fuzz_inflate_seedgen>
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz_inflate_work
          -P ${_fi_dir}/run_fuzz_inflate.cmake)
set_tests_properties(fuzz_inflate_short PROPERTIES TIMEOUT 180)
