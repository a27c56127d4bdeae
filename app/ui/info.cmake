# The information window: kt_info_pages holds its content as plain data (the
# topic tree, every panel's texts, the value formats) and is tested without a
# window; kt_info_window is the Qt window TFInfo around it.

add_library(kt_info_pages STATIC ${CMAKE_CURRENT_LIST_DIR}/info_pages.cpp)
target_include_directories(kt_info_pages PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_info_pages PUBLIC kt_record kt_lang PRIVATE kt_common)
kt_warnings(kt_info_pages)

find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Test)
add_library(kt_info_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/info_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_icons.cpp)
target_include_directories(kt_info_window PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_info_window
  PUBLIC kt_info_pages kt_performance kt_buttons kt_compare Qt6::Widgets
  PRIVATE kt_report kt_sysinfo_report kt_files kt_paths kt_plugins kt_frame kt_locale kt_lang kt_common)
kt_warnings(kt_info_window)

kt_test(kt_info_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/info_pages_test.cpp
  LIBS kt_info_pages kt_lang)

# The window on the offscreen platform, with the test panel plug-in loaded
# through the real dlopen path (so the program exports its host functions).
# Screenshots of every page land in the build tree.
add_executable(kt_info_window_tests ${CMAKE_CURRENT_LIST_DIR}/tests/info_window_test.cpp)
target_link_libraries(kt_info_window_tests PRIVATE
  kt_info_window kt_plugins kt_report kt_frame kt_lang kt_locale kt_paths kt_log kt_compare
  kt_test_support GTest::gtest GTest::gmock Qt6::Widgets Qt6::Test ${CMAKE_DL_LIBS})
set_target_properties(kt_info_window_tests PROPERTIES ENABLE_EXPORTS ON)
target_include_directories(kt_info_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/platform/tests)
target_compile_definitions(kt_info_window_tests PRIVATE
  KT_PANEL_PLUGIN="$<TARGET_FILE:kt_test_panel_plugin>"
  KT_INFO_SCREENSHOTS="${CMAKE_CURRENT_BINARY_DIR}/info_screenshots"
  KT_LANGUAGE_FILE="${KT_APPDIR}/Data/language.ini"
  KT_COMPARE_FIXTURES="${CMAKE_SOURCE_DIR}/tools/ktpro-cli/tests/fixtures/compare")
add_dependencies(kt_info_window_tests kt_test_panel_plugin kt_language_file)
kt_warnings(kt_info_window_tests)
add_test(NAME kt_info_window_tests
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:kt_info_window_tests>)
set_tests_properties(kt_info_window_tests PROPERTIES LABELS gui TIMEOUT 120)
kt_gui_platform_tests(kt_info_window $<TARGET_FILE:kt_info_window_tests>)
