# kt_files: file writing that survives a power cut.
add_library(kt_files STATIC ${CMAKE_CURRENT_LIST_DIR}/atomic_file.cpp)
target_include_directories(kt_files PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
kt_warnings(kt_files)

kt_test(kt_files_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/atomic_file_test.cpp
  LIBS kt_files)
