# Tests of guest/files/manager.
# The file manager and its requests, the install directory, the read and
# error jobs and the unpacking of packed files.
rivo_guest_test(test_files_file_manager guest/files/manager/test_file_manager.cpp)
rivo_guest_test(test_files_read_jobs guest/files/manager/test_read_jobs.cpp)
# The request interface, its queries and close, and the open and dialog jobs.
rivo_guest_test(test_files_open_requests guest/files/manager/test_open_requests.cpp)
find_package(ZLIB REQUIRED)
rivo_guest_test(test_files_unpack guest/files/manager/test_unpack.cpp)
target_link_libraries(test_files_unpack PRIVATE ZLIB::ZLIB)
rivo_guest_test(test_files_request_queries guest/files/manager/test_request_queries.cpp)
rivo_guest_test(test_files_error_jobs guest/files/manager/test_error_jobs.cpp)
rivo_guest_test(test_files_open_jobs guest/files/manager/test_open_jobs.cpp)
target_link_libraries(test_files_read_jobs PRIVATE ZLIB::ZLIB)
rivo_guest_test(test_files_dialog_jobs guest/files/manager/test_dialog_jobs.cpp)
# The whole manager over the real firmware file services (zlib makes the packed file).
find_package(ZLIB REQUIRED)
rivo_guest_test(test_files_manager_end_to_end guest/files/manager/test_manager_end_to_end.cpp)
target_link_libraries(test_files_manager_end_to_end PRIVATE ZLIB::ZLIB)
