# kt_result_json: Result.json beside every report, and its schema shipped as
# Data/result.schema.json. kt_compare: reading results back, the comparison
# of runs with its page and JSON, and battery health across runs.
find_package(Qt6 REQUIRED COMPONENTS Core)

add_library(kt_result_json STATIC ${CMAKE_CURRENT_LIST_DIR}/result_json.cpp)
target_include_directories(kt_result_json PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_result_json PUBLIC kt_record kt_files PRIVATE kt_run_conditions kt_estimate kt_common)
target_compile_definitions(kt_result_json PRIVATE KT_PROGRAM_VERSION="${PROJECT_VERSION}")
kt_warnings(kt_result_json)

set(KT_RESULT_SCHEMA ${KT_APPDIR}/Data/result.schema.json)
add_custom_command(OUTPUT ${KT_RESULT_SCHEMA}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/data/result.schema.json
          ${KT_RESULT_SCHEMA}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/result.schema.json
  VERBATIM)
add_custom_target(kt_result_schema ALL DEPENDS ${KT_RESULT_SCHEMA})

add_library(kt_compare STATIC
  ${CMAKE_CURRENT_LIST_DIR}/result_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compare_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comparison_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/battery_health.cpp)
target_include_directories(kt_compare PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_compare PUBLIC kt_result_json kt_report PRIVATE kt_common Qt6::Core)
kt_warnings(kt_compare)

kt_test(kt_compare_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/comparison_test.cpp
  LIBS kt_compare)
