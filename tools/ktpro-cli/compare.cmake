# Results across sessions: `compare` (the comparison page or its JSON) and
# `watch` (a running session's stream), and the tests of Result.json.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_program(KT_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

kt_test(ktpro_cli_results_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_json_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cli_run.cpp
  LIBS kt_record Qt6::Core)
target_compile_definitions(ktpro_cli_results_tests PRIVATE
  KT_CLI="$<TARGET_FILE:ktpro-cli>"
  KT_PYTHON="${KT_SYSTEM_PYTHON}"
  KT_VALIDATE="${CMAKE_CURRENT_LIST_DIR}/tests/validate_json.py"
  KT_SCHEMA="${KT_APPDIR}/Data/result.schema.json")
add_dependencies(ktpro_cli_results_tests ktpro-cli kt_result_schema)
