# kt_settings: the settings file (LANGUAGE, GRAPHWIDTH, the session length).
add_library(kt_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/settings.cpp)
target_include_directories(kt_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_settings PUBLIC kt_ini kt_paths kt_session_length kt_common PRIVATE kt_log)
kt_warnings(kt_settings)

kt_test(kt_settings_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/settings_test.cpp
  LIBS kt_settings kt_log)
target_include_directories(kt_settings_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)
