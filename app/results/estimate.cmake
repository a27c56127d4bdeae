# kt_estimate: the quick estimate of the running time from the first part of
# a discharge, with its report section and JSON object; the session-length
# file and the session stream's readings that it works from.
# kt_session_length, apart so that the settings can hold a length without
# the rest.
find_package(Qt6 REQUIRED COMPONENTS Core)

add_library(kt_session_length STATIC ${CMAKE_CURRENT_LIST_DIR}/session_length.cpp)
target_include_directories(kt_session_length PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_session_length PRIVATE kt_ini)
kt_warnings(kt_session_length)

add_library(kt_estimate STATIC
  ${CMAKE_CURRENT_LIST_DIR}/line_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/estimate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/estimate_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_samples.cpp)
target_include_directories(kt_estimate PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_estimate PUBLIC kt_record kt_report kt_session_length kt_common
  PRIVATE kt_load Qt6::Core)
kt_warnings(kt_estimate)

kt_test(kt_estimate_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/line_fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/estimate_test.cpp
  LIBS kt_estimate kt_record Qt6::Core)
