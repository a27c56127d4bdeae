# The record commands: `record --json|--csv FILE` and `results FIRST [SECOND] OUTDIR`.
kt_cli_command(record RecordCommand "a discharge record file as JSON, or its samples as CSV")
kt_cli_command(results ResultsCommand "report, graph and table from a benchmark's record files")
target_sources(ktpro-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/record_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/record_csv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/results_command.cpp)
target_link_libraries(ktpro-cli PRIVATE kt_record kt_report kt_result_json kt_session kt_lang kt_settings)

kt_test(ktpro_cli_record_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/record_command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/json_check.cpp
  LIBS kt_record)
target_compile_definitions(ktpro_cli_record_tests PRIVATE KT_CLI="$<TARGET_FILE:ktpro-cli>")
add_dependencies(ktpro_cli_record_tests ktpro-cli)
