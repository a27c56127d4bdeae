# kt_session: the session controller (sessions, record saves, status refresh,
# power events, the sampling thread), the results processing and the
# start-up's recovery.
add_library(kt_session STATIC
  ${CMAKE_CURRENT_LIST_DIR}/session_controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classic_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idle_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/results_folder_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/power_reaction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/results_processing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sampling_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_journal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/conditions_recorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_queue.cpp)
target_include_directories(kt_session PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_session
  PUBLIC kt_load kt_log kt_record kt_lang kt_files kt_power kt_machine_conditions
         kt_run_conditions kt_estimate KTbattery
  PRIVATE kt_paths kt_autostart kt_graph kt_report kt_result_json kt_compare kt_locale
          kt_sysinfo_report kt_common)
kt_warnings(kt_session)

kt_test(kt_session_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_controller_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_faults_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_sampling_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_conditions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_quick_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_begin_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/power_reaction_test.cpp
    ${CMAKE_SOURCE_DIR}/battery/tests/sysfs_tree.cpp
  LIBS kt_session kt_lang kt_paths kt_autostart kt_common)
# The library's own tests also reach the headers beside its code.
target_include_directories(kt_session_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/../platform/tests ${CMAKE_SOURCE_DIR}/battery/tests)
target_compile_definitions(kt_session_tests PRIVATE
  KT_FIXTURES="${CMAKE_SOURCE_DIR}/battery/tests/fixtures")

# The crash test: the harness killed at random moments (label unit: 200
# kills, plus three real sessions on the simulated battery, about 70 s), and
# the long run of 1000 kills.
foreach(kind IN ITEMS unit long)
  set(name kt_session_crash_tests)
  if(kind STREQUAL long)
    set(name kt_session_crash_long_tests)
  endif()
  kt_test(${name}
    LABELS ${kind}
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/tests/session_crash_test.cpp
      ${CMAKE_SOURCE_DIR}/battery/tests/sysfs_tree.cpp
    LIBS kt_session kt_lang kt_paths kt_common)
  target_include_directories(${name} PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../platform/tests ${CMAKE_SOURCE_DIR}/battery/tests)
  target_compile_definitions(${name} PRIVATE
    KT_FIXTURES="${CMAKE_SOURCE_DIR}/battery/tests/fixtures"
    KT_CRASH_HARNESS="$<TARGET_FILE:crash-harness>"
    KT_BATTERY_SIM="$<TARGET_FILE:battery-sim>")
  add_dependencies(${name} crash-harness battery-sim)
endforeach()
target_compile_definitions(kt_session_crash_long_tests PRIVATE KT_CRASH_KILLS=1000 KT_CRASH_LONG)

# What an Idle session costs: CPU time and wake-ups over five minutes (run by
# hand: session_idle_bench [SECONDS]).
add_executable(session_idle_bench ${CMAKE_CURRENT_LIST_DIR}/bench/session_idle_bench.cpp)
target_link_libraries(session_idle_bench PRIVATE kt_session kt_paths)
kt_warnings(session_idle_bench)

# kt_session_guards: the logind lock, the refusal of log-off and shut-down,
# the screen-saver inhibition, the power-supply events and the session's
# ticks on the interface thread (Qt, D-Bus, udev).
find_package(Qt6 REQUIRED COMPONENTS Core Gui DBus)
add_library(kt_session_guards STATIC ${CMAKE_CURRENT_LIST_DIR}/run_guards.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/interface_ticks.cpp)
target_include_directories(kt_session_guards PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_session_guards
  PUBLIC kt_session kt_inhibit kt_power_monitor Qt6::Core Qt6::Gui
  PRIVATE kt_ui_relay)
kt_warnings(kt_session_guards)

kt_test(kt_session_guards_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/session_guards_test.cpp
  LIBS kt_session_guards)
target_include_directories(kt_session_guards_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)

# The run conditions of real sessions on the simulated battery (about 50 s).
kt_test(kt_session_conditions_e2e_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/session_conditions_e2e_test.cpp
    ${CMAKE_SOURCE_DIR}/battery/tests/sysfs_tree.cpp
  LIBS kt_session kt_lang kt_paths kt_common)
target_include_directories(kt_session_conditions_e2e_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../platform/tests ${CMAKE_SOURCE_DIR}/battery/tests
  ${CMAKE_SOURCE_DIR}/tools/ktpro-cli/tests)
target_compile_definitions(kt_session_conditions_e2e_tests PRIVATE
  KT_FIXTURES="${CMAKE_SOURCE_DIR}/battery/tests/fixtures"
  KT_CRASH_HARNESS="$<TARGET_FILE:crash-harness>"
  KT_BATTERY_SIM="$<TARGET_FILE:battery-sim>"
  KT_KTPRO_CLI="$<TARGET_FILE:ktpro-cli>"
  KT_PYTHON="${KT_SYSTEM_PYTHON}"
  KT_VALIDATE="${CMAKE_SOURCE_DIR}/tools/ktpro-cli/tests/validate_json.py"
  KT_SCHEMA="${KT_APPDIR}/Data/result.schema.json")
add_dependencies(kt_session_conditions_e2e_tests crash-harness battery-sim ktpro-cli
  kt_result_schema)
