# Tests of guest/gfx/gdata.
rivo_guest_test(test_gdata_objects guest/gfx/gdata/test_gdata_objects.cpp)
rivo_guest_test(test_gdata_chunks guest/gfx/gdata/test_gdata_chunks.cpp)
rivo_guest_test(test_gdata_pools guest/gfx/gdata/test_gdata_pools.cpp)
rivo_guest_test(test_gdata_state guest/gfx/gdata/test_gdata_state.cpp)
rivo_guest_test(test_gdata_clock guest/gfx/gdata/test_gdata_clock.cpp)
rivo_guest_test(test_gdata_draw guest/gfx/gdata/test_gdata_draw.cpp)
rivo_guest_test(test_gdata_blocks guest/gfx/gdata/test_gdata_blocks.cpp)
rivo_guest_test(test_gdata_bmp guest/gfx/gdata/test_gdata_bmp.cpp)
