# The session's clock source and the Classic mode's processor and disk load
# threads.
add_library(kt_load STATIC ${CMAKE_CURRENT_LIST_DIR}/load_threads.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/tick_source.cpp)
target_include_directories(kt_load PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
find_package(Threads REQUIRED)
target_link_libraries(kt_load PUBLIC Threads::Threads)
kt_warnings(kt_load)

kt_test(kt_load_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/load_threads_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/tick_source_test.cpp
  LIBS kt_load)
