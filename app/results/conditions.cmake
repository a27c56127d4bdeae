# kt_run_conditions: a session's Session.jsonl read back, the verdict, the
# report section "Run conditions" and its JSON object.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(kt_run_conditions STATIC ${CMAKE_CURRENT_LIST_DIR}/run_conditions.cpp)
target_include_directories(kt_run_conditions PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_run_conditions
  PUBLIC kt_machine_conditions kt_report kt_common PRIVATE Qt6::Core)
kt_warnings(kt_run_conditions)

kt_test(kt_run_conditions_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/run_conditions_test.cpp
  LIBS kt_run_conditions Qt6::Core)
target_include_directories(kt_run_conditions_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)
