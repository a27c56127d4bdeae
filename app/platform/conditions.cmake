# kt_machine_conditions: the run conditions read from the machine's files
# (brightness, cpufreq, platform profile, TLP, charge thresholds, kernel) and
# the package power from the powercap counters.
add_library(kt_machine_conditions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/machine_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/powercap_meter.cpp)
target_include_directories(kt_machine_conditions PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kt_machine_conditions PUBLIC kt_common PRIVATE kt_sysinfo)
kt_warnings(kt_machine_conditions)

kt_test(kt_machine_conditions_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/machine_conditions_test.cpp
  LIBS kt_machine_conditions)
target_include_directories(kt_machine_conditions_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
