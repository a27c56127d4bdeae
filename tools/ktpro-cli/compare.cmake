# Results across sessions: `compare` (the comparison page or its JSON) and
# `watch` (a running session's stream), and the tests of Result.json.
find_package(Qt6 REQUIRED COMPONENTS Core)
find_program(KT_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

kt_cli_command(compare CompareCommand "several sessions' results side by side, as a page or JSON")
kt_cli_command(watch WatchCommand "follow the running session's stream until it ends")
target_sources(ktpro-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/compare_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/watch_command.cpp)
target_link_libraries(ktpro-cli PRIVATE kt_compare kt_files kt_paths kt_session Qt6::Core)

kt_test(ktpro_cli_results_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/result_json_test.cpp
  LIBS kt_record Qt6::Core)
target_compile_definitions(ktpro_cli_results_tests PRIVATE
  KT_CLI="$<TARGET_FILE:ktpro-cli>"
  KT_PYTHON="${KT_SYSTEM_PYTHON}"
  KT_VALIDATE="${CMAKE_CURRENT_LIST_DIR}/tests/validate_json.py"
  KT_SCHEMA="${KT_APPDIR}/Data/result.schema.json"
  KT_COMPARE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/compare")
add_dependencies(ktpro_cli_results_tests ktpro-cli kt_result_schema)

# The comparison page in a real browser, and `watch` on a growing stream.
find_package(Qt6 REQUIRED COMPONENTS Gui)
find_program(KT_CHROMIUM chromium)
kt_test(ktpro_cli_compare_tests
  LABELS gui
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/compare_command_test.cpp
  LIBS Qt6::Gui)
target_compile_definitions(ktpro_cli_compare_tests PRIVATE
  KT_CLI="$<TARGET_FILE:ktpro-cli>"
  KT_CHROMIUM="${KT_CHROMIUM}"
  KT_COMPARE_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/compare")
add_dependencies(ktpro_cli_compare_tests ktpro-cli)
