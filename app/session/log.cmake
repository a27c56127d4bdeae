# kt_log: the session log (Log.txt, one open-append-flush-close per line),
# the plug-ins' AddStringToLog, and the log of the run (KTPro.log).
add_library(kt_log STATIC ${CMAKE_CURRENT_LIST_DIR}/log.cpp)
target_include_directories(kt_log PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_log PUBLIC kt_locale kt_paths kt_common)
kt_warnings(kt_log)

kt_test(kt_log_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/log_test.cpp
  LIBS kt_log)
target_include_directories(kt_log_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)
