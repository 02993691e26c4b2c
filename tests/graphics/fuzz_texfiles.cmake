# libFuzzer targets for the PNG and .qvtx readers. Like fuzz_fixmod.cmake
# (included first, which found clang++ and probed whether it links a fuzzer),
# the harnesses and the readers' sources are compiled by custom commands with
# clang++. CTest writes fresh seed corpora (texfiles_seedgen) and runs each
# target briefly on them; any crash is kept in the work folder.
if(NOT RIVO_CLANGXX OR NOT RIVO_CLANG_FUZZER_WORKS)
  message(STATUS "fuzz_png, fuzz_qvtx: no clang++ with libFuzzer; the fuzz targets are not built")
  return()
endif()

set(_tf_work ${CMAKE_CURRENT_BINARY_DIR}/fuzz_texfiles_work)

add_executable(texfiles_seedgen
  graphics/texfiles_seedgen.cpp
  ${CMAKE_SOURCE_DIR}/graphics/png.cpp
  ${CMAKE_SOURCE_DIR}/graphics/qvtx.cpp
  ${CMAKE_SOURCE_DIR}/platform/file_replace.cpp
  ${CMAKE_SOURCE_DIR}/platform/regular_file.cpp)
target_include_directories(texfiles_seedgen PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(texfiles_seedgen PRIVATE ZLIB::ZLIB)

add_test(NAME texfiles_fuzz_seeds COMMAND texfiles_seedgen ${_tf_work})
set_tests_properties(texfiles_fuzz_seeds PROPERTIES FIXTURES_SETUP texfiles_fuzz_seeds)

foreach(_tf png qvtx)
  set(_exe ${RIVO_FUZZ_BIN_DIR}/fuzz_${_tf})
  set(_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/graphics/fuzz_${_tf}.cpp
    ${CMAKE_SOURCE_DIR}/graphics/${_tf}.cpp
    ${CMAKE_SOURCE_DIR}/platform/file_replace.cpp
    ${CMAKE_SOURCE_DIR}/platform/regular_file.cpp)
  add_custom_command(
    OUTPUT ${_exe}
    COMMAND ${RIVO_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}
            -I${CMAKE_CURRENT_SOURCE_DIR}/graphics ${_sources} -o ${_exe}
    DEPENDS ${_sources} ${CMAKE_SOURCE_DIR}/graphics/${_tf}.h
            ${CMAKE_CURRENT_SOURCE_DIR}/graphics/fuzz_memfile.h
    COMMENT "Building libFuzzer target fuzz_${_tf} with clang++"
    VERBATIM)
  add_custom_target(fuzz_${_tf} ALL DEPENDS ${_exe})

  add_test(NAME fuzz_${_tf}_short
    COMMAND ${_exe} -max_total_time=20 -rss_limit_mb=1024 -print_final_stats=1
            -artifact_prefix=${_tf_work}/${_tf}/ ${_tf_work}/${_tf}/corpus ${_tf_work}/${_tf}/seeds)
  set_tests_properties(fuzz_${_tf}_short PROPERTIES
    FIXTURES_REQUIRED texfiles_fuzz_seeds TIMEOUT 180)
endforeach()
