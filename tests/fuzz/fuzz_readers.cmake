# libFuzzer targets for the readers of data from outside the program: the
# module loader, controls.cfg and keymap.txt, MSICON.pak and the profile
# images, the savedata stand-in's reads, disc_lba.txt and raw disc reads, GE
# display lists, ATRAC RIFF headers. As for the other fuzz targets
# (fuzz_fixmod.cmake, included first, found clang++ and probed it), each
# reader's own sources and its harness are compiled by a custom command with
# clang++ and instrumented; the rest of the program comes from the project's
# static libraries. CTest writes fresh seeds with fuzz_seedgen (the tests'
# own writers) and runs each target for 20 seconds.
if(NOT RIVO_CLANGXX OR NOT RIVO_CLANG_FUZZER_WORKS)
  message(STATUS "reader fuzz targets: no clang++ with libFuzzer; they are not built")
  return()
endif()

set(_fr_dir ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
add_executable(fuzz_seedgen fuzz/fuzz_seedgen.cpp)
target_include_directories(fuzz_seedgen PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(fuzz_seedgen PRIVATE rivo_runtime rivo_hle rivo_graphics rivo_frontend ZLIB::ZLIB)

# SDL's and FFmpeg's headers, as their packages give them.
get_target_property(_fr_sdl_inc SDL2::SDL2 INTERFACE_INCLUDE_DIRECTORIES)
get_target_property(_fr_av_inc PkgConfig::FFMPEG INTERFACE_INCLUDE_DIRECTORIES)
set(_fr_includes)
foreach(_i ${_fr_sdl_inc} ${_fr_av_inc})
  list(APPEND _fr_includes -I${_i})
endforeach()

set(_fr_libs rivo_runtime rivo_hle rivo_platform rivo_graphics rivo_frontend)
set(_fr_lib_files)
foreach(_l ${_fr_libs})
  list(APPEND _fr_lib_files $<TARGET_FILE:${_l}>)
endforeach()

# rivo_fuzz_reader(<name> [MALLOC_LIMIT_MB <n>] <reader sources relative to the source root>...)
function(rivo_fuzz_reader name)
  cmake_parse_arguments(F "" "MALLOC_LIMIT_MB" "" ${ARGN})
  set(_limit 2048)
  if(F_MALLOC_LIMIT_MB)
    set(_limit ${F_MALLOC_LIMIT_MB})
  endif()
  set(_exe ${RIVO_FUZZ_BIN_DIR}/fuzz_${name})
  set(_sources ${_fr_dir}/fuzz_${name}.cpp)
  foreach(_s ${F_UNPARSED_ARGUMENTS})
    list(APPEND _sources ${CMAKE_SOURCE_DIR}/${_s})
  endforeach()
  add_custom_command(
    OUTPUT ${_exe}
    COMMAND ${RIVO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR} -I${CMAKE_CURRENT_SOURCE_DIR}
            ${_fr_includes} ${_sources} -Wl,--start-group ${_fr_lib_files} -Wl,--end-group
            -lSDL2 -lavcodec -lavutil -lvulkan -lpng -lz -lpthread -o ${_exe}
    DEPENDS ${_sources} ${_fr_dir}/fuzz_support.h ${_fr_libs}
    COMMENT "Building libFuzzer target fuzz_${name} with clang++"
    VERBATIM)
  add_custom_target(fuzz_${name} ALL DEPENDS ${_exe})
  add_test(NAME fuzz_${name}_short
    COMMAND ${CMAKE_COMMAND}
            -DFUZZER=${_exe} -DSEEDGEN=$<TARGET_FILE:fuzz_seedgen> -DTARGET=${name} -DMALLOC_LIMIT_MB=${_limit}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz_${name}_work
            -P ${_fr_dir}/run_fuzz_reader.cmake)
  set_tests_properties(fuzz_${name}_short PROPERTIES TIMEOUT 180)
endfunction()

rivo_fuzz_reader(module runtime/module.cpp)
rivo_fuzz_reader(config frontend/controls_config.cpp frontend/keymap_file.cpp frontend/keymap.cpp)
rivo_fuzz_reader(profiles frontend/party_maps.cpp frontend/save_profiles.cpp)
rivo_fuzz_reader(savedata runtime/hle/savedata.cpp frontend/party_maps.cpp)
rivo_fuzz_reader(disc runtime/hle/io.cpp runtime/hle/io_async.cpp)
rivo_fuzz_reader(ge graphics/ge_interp.cpp graphics/ge_vertex.cpp graphics/texture_fetch.cpp)
rivo_fuzz_reader(atrac runtime/hle/atrac.cpp)
