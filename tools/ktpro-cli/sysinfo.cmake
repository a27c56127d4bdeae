# `sysinfo [--json]`: the machine facts the program collects at start-up;
# `bench memory [--region SIZE|auto]`: the memory test library's eleven tests.
kt_cli_command(sysinfo SysinfoCommand "the machine facts the program collects at start-up")
kt_cli_command(bench BenchCommand "the memory tests of the performance library")
target_sources(ktpro-cli PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sysinfo_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_command.cpp)
target_include_directories(ktpro-cli PRIVATE ${CMAKE_SOURCE_DIR}/bench/benchmarks)
target_link_libraries(ktpro-cli PRIVATE kt_sysinfo KTBench)

kt_test(ktpro_cli_sysinfo_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/sysinfo_command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/json_check.cpp
  LIBS kt_common)
target_compile_definitions(ktpro_cli_sysinfo_tests PRIVATE KT_CLI="$<TARGET_FILE:ktpro-cli>")
add_dependencies(ktpro_cli_sysinfo_tests ktpro-cli)

# The S.M.A.R.T. state from UDisks2 on a private system bus (python3-dbusmock).
add_test(NAME ktpro_cli_udisks_smart
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/app/sysinfo/tests/udisks_smart_test.py
          $<TARGET_FILE:ktpro-cli>)
set_tests_properties(ktpro_cli_udisks_smart PROPERTIES LABELS unit TIMEOUT 120)
