# Tests of guest/files/cache.
# The DEFLATE decoder and its containers (test_cache_inflate*), against zlib.
find_package(ZLIB REQUIRED)
rivo_guest_test(test_cache_inflate guest/files/cache/test_inflate.cpp)
target_link_libraries(test_cache_inflate PRIVATE ZLIB::ZLIB)
# The file cache and the sprite pool.
rivo_guest_test(test_cache_table guest/files/cache/test_cache_table.cpp)
rivo_guest_test(test_cache_file_cache guest/files/cache/test_file_cache.cpp)
rivo_guest_test(test_cache_sprite_pool guest/files/cache/test_sprite_pool.cpp)
rivo_guest_test(test_cache_inflate_containers guest/files/cache/test_inflate_containers.cpp)
target_link_libraries(test_cache_inflate_containers PRIVATE ZLIB::ZLIB)
