# kt_estimate: the quick estimate of the running time from the first part of
# a discharge, with its report section and JSON object; the session-length
# file and the session stream's readings that it works from.
find_package(Qt6 REQUIRED COMPONENTS Core)

add_library(kt_estimate STATIC
  ${CMAKE_CURRENT_LIST_DIR}/line_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/estimate_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_length.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_samples.cpp)
target_include_directories(kt_estimate PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kt_estimate PUBLIC kt_record kt_report kt_common
  PRIVATE kt_ini kt_load Qt6::Core)
kt_warnings(kt_estimate)

kt_test(kt_estimate_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/estimate_test.cpp
  LIBS kt_estimate kt_record Qt6::Core)
