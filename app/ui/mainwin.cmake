# kt_mainwin: the splash, the main window, the wait dialog, the program's
# application object with its error handler, and the main window's painting.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Test)

add_library(kt_mainwin_paint STATIC ${CMAKE_CURRENT_LIST_DIR}/main_painting.cpp)
target_include_directories(kt_mainwin_paint PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_mainwin_paint
  PUBLIC Qt6::Gui kt_frame
  PRIVATE kt_lang kt_locale kt_paths kt_common)
kt_warnings(kt_mainwin_paint)

add_library(kt_mainwin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/application.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mainmenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/splash.cpp)
target_include_directories(kt_mainwin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_mainwin
  PUBLIC Qt6::Widgets kt_mainwin_paint kt_buttons kt_frame kt_session kt_session_guards
         kt_plugins kt_render kt_lang kt_settings
  PRIVATE kt_sysinfo_gl kt_package kt_record kt_paths kt_log kt_condition_bus KTbattery kt_common)
kt_warnings(kt_mainwin)

# The help pages, one per section of the shipped language file; the file
# name is the section name.
set(KT_HELP_PAGES)
foreach(page English Русский Українська)
  set(out ${KT_APPDIR}/Data/${page}.html)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/data/help/${page}.html ${out}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/data/help/${page}.html
    VERBATIM)
  list(APPEND KT_HELP_PAGES ${out})
endforeach()
add_custom_target(kt_help_pages ALL DEPENDS ${KT_HELP_PAGES})

kt_test(kt_mainwin_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mainwin_painting_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mainwin_window_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/language_fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/splash_fade_test.cpp
    ${CMAKE_SOURCE_DIR}/battery/tests/sysfs_tree.cpp
  LIBS kt_mainwin kt_mainwin_paint Qt6::Test kt_lang kt_settings kt_paths kt_locale kt_record KTbattery
       kt_package kt_common)
set_target_properties(kt_mainwin_tests PROPERTIES ENABLE_EXPORTS ON)
target_include_directories(kt_mainwin_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../platform/tests ${CMAKE_SOURCE_DIR}/battery/tests)
target_compile_definitions(kt_mainwin_tests PRIVATE
  KT_FIXTURES="${CMAKE_SOURCE_DIR}/battery/tests/fixtures"
  KT_HELP_SOURCE="${CMAKE_CURRENT_LIST_DIR}/data/help"
  KT_SCREENSHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  KT_LANGUAGE_FILE="${KT_LANGUAGE_FILE}"
  KT_TEST_PACKAGE="${KT_APPDIR}/Data/ktPro.kt3"
  KT_ASSETS_DIR="${CMAKE_BINARY_DIR}/assets")
add_dependencies(kt_mainwin_tests kt_language_file)
kt_gui_platform_tests(kt_mainwin_window $<TARGET_FILE:kt_mainwin_tests>)
# The header on a desktop scaled to 200 %.
kt_xvfb_command(kt_xvfb)
add_test(NAME kt_mainwin_header_scale_2
  COMMAND ${CMAKE_COMMAND} -E env QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=xcb
          ${kt_xvfb} $<TARGET_FILE:kt_mainwin_tests> --gtest_filter=*AtItsScale*)
set_tests_properties(kt_mainwin_header_scale_2 PROPERTIES LABELS gui TIMEOUT 120)
# The shipped package is made by a rule that CMake sets up once the whole
# tree has been read.
function(kt_mainwin_package_dependency)
  add_dependencies(kt_mainwin_tests kt_data_package)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kt_mainwin_package_dependency)

# What reaches the screen while the user-interface thread is busy, and the
# descriptors of the program against the programs it starts (with the
# logind lock from a mock logind on a private bus), on a virtual X server.
find_package(Qt6 REQUIRED COMPONENTS DBus)
add_executable(kt_mainwin_xvfb_tests
  ${CMAKE_CURRENT_LIST_DIR}/tests/xvfb_test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/descriptors_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/wait_dialog_screen_test.cpp)
target_link_libraries(kt_mainwin_xvfb_tests PRIVATE
  kt_mainwin kt_session_guards kt_paths kt_frame kt_lang kt_test_support Qt6::Test Qt6::DBus
  GTest::gtest)
target_include_directories(kt_mainwin_xvfb_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)
kt_warnings(kt_mainwin_xvfb_tests)
kt_xvfb_command(kt_xvfb)
add_test(NAME kt_mainwin_xvfb_tests COMMAND ${kt_xvfb} $<TARGET_FILE:kt_mainwin_xvfb_tests>)
set_tests_properties(kt_mainwin_xvfb_tests PROPERTIES LABELS gui TIMEOUT 120)
