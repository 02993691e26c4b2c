# Tests of guest/gfx/matrix.
rivo_guest_test(test_gfx_matrix_stack guest/gfx/matrix/test_matrix_stack.cpp)
rivo_guest_test(test_gfx_matrix_ops guest/gfx/matrix/test_matrix_ops.cpp)
rivo_guest_test(test_gfx_matrix_projection guest/gfx/matrix/test_projection.cpp)
