# kt_rtf: the small rich-text reader that fills a QTextDocument.
# kt_uiwin: the options window and the reader's test window.
find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Test)

add_library(kt_rtf STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rtf_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf_code_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf_row_definitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rtf_table_builder.cpp)
target_include_directories(kt_rtf PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_rtf PUBLIC Qt6::Gui PRIVATE kt_common)
kt_warnings(kt_rtf)

# kt_options_model: the options window's rules, without a window.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(kt_options_model STATIC ${CMAKE_CURRENT_LIST_DIR}/options_model.cpp)
target_include_directories(kt_options_model PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_options_model PUBLIC Qt6::Core PRIVATE kt_settings)
kt_warnings(kt_options_model)

kt_test(kt_options_model_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/options_model_test.cpp
  LIBS kt_options_model)

add_library(kt_uiwin STATIC
  ${CMAKE_CURRENT_LIST_DIR}/options_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_length_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reader_window.cpp)
target_include_directories(kt_uiwin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_uiwin
  PUBLIC Qt6::Widgets kt_buttons kt_rtf kt_lang kt_settings kt_record kt_plugins kt_options_model
  PRIVATE kt_frame kt_sysinfo kt_session kt_load kt_package kt_paths KTbattery kt_common)
kt_warnings(kt_uiwin)

# Qt tests need a platform; they set the offscreen one themselves when the
# environment names none, so a plain run works as well as ctest.
function(kt_uiwin_test target label)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE kt_uiwin kt_rtf kt_frame kt_session kt_load kt_common Qt6::Test
                        kt_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    KT_UIWIN_LANGUAGE_FILE="${KT_LANGUAGE_FILE}"
    KT_UIWIN_SHOTS="${CMAKE_CURRENT_BINARY_DIR}/screenshots")
  add_dependencies(${target} kt_language_file)
  kt_warnings(${target})
  add_test(NAME ${target}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES LABELS ${label} TIMEOUT 120)
endfunction()

kt_uiwin_test(kt_rtf_tests unit
  ${CMAKE_CURRENT_LIST_DIR}/tests/rtf_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/rtf_document_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/rtf_test_main.cpp)
target_compile_definitions(kt_rtf_tests PRIVATE
  KT_RTF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/rtf_fixtures")
kt_uiwin_test(kt_uiwin_tests gui
  ${CMAKE_CURRENT_LIST_DIR}/tests/options_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/reader_window_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/reader_test_main.cpp)
target_compile_definitions(kt_uiwin_tests PRIVATE
  KT_RTF_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/rtf_fixtures")
target_include_directories(kt_uiwin_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/platform/tests)
# The reader's drawing of a rich text file once more on a real X server.
kt_xvfb_command(kt_xvfb)
add_test(NAME kt_reader_screen
  COMMAND ${kt_xvfb} ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb
          $<TARGET_FILE:kt_uiwin_tests> --gtest_filter=ReaderWindow.ScreenshotOfARichTextFile)
set_tests_properties(kt_reader_screen PROPERTIES LABELS gui TIMEOUT 120)
kt_gui_platform_tests(kt_uiwin_window $<TARGET_FILE:kt_uiwin_tests>)

if(KT_FUZZ)
  target_compile_options(kt_rtf PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(rtf_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/rtf_fuzz.cpp)
  target_compile_options(rtf_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(rtf_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(rtf_fuzz PRIVATE kt_rtf Qt6::Gui)
  kt_warnings(rtf_fuzz)
  # A short smoke run over the seed documents; longer runs by hand.
  # New inputs go to the first folder, so the seeds in the source tree stay
  # as they are.
  set(rtf_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/rtf_fuzz_smoke)
  add_test(NAME rtf_fuzz_smoke
    COMMAND sh -c "mkdir -p '${rtf_fuzz_work}' && QT_QPA_PLATFORM=offscreen '$<TARGET_FILE:rtf_fuzz>' -runs=20000 -max_len=4096 '${rtf_fuzz_work}' '${CMAKE_CURRENT_LIST_DIR}/tests/rtf_seeds'")
  set_tests_properties(rtf_fuzz_smoke PROPERTIES LABELS fuzz TIMEOUT 120)
endif()
