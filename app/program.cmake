# KTPro: the main program. It exports its symbols, so that plug-ins find the
# host functions by name.
# kt_begin_option: the command line's --begin and --stop-after.
add_library(kt_begin_option STATIC ${CMAKE_CURRENT_LIST_DIR}/begin_option.cpp)
target_include_directories(kt_begin_option PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_begin_option PRIVATE kt_session_length)
kt_warnings(kt_begin_option)

kt_test(kt_begin_option_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/begin_option_test.cpp
  LIBS kt_begin_option)

# The command line is read by a unit of its own, tested without a window.
add_library(kt_command_line STATIC ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
target_include_directories(kt_command_line PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_command_line PUBLIC kt_begin_option)
kt_warnings(kt_command_line)

# Whether a plug-in in the program folder needs shared OpenGL contexts,
# decided from its files before the application exists.
add_library(kt_shared_gl_choice STATIC ${CMAKE_CURRENT_LIST_DIR}/shared_gl_choice.cpp)
target_include_directories(kt_shared_gl_choice PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_shared_gl_choice PRIVATE kt_plugins)
kt_warnings(kt_shared_gl_choice)

kt_test(kt_shared_gl_choice_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shared_gl_choice_test.cpp
  LIBS kt_shared_gl_choice)
target_include_directories(kt_shared_gl_choice_tests PRIVATE ${CMAKE_SOURCE_DIR}/app/platform/tests)
target_compile_definitions(kt_shared_gl_choice_tests PRIVATE
  KT_PLAIN_PLUGIN="$<TARGET_FILE:kt_test_mode_plugin>")
add_dependencies(kt_shared_gl_choice_tests kt_test_mode_plugin)
# The plug-ins folder is added first; its option says whether the web
# plug-in is part of this build.
if(KT_WEBLOOP)
  target_compile_definitions(kt_shared_gl_choice_tests PRIVATE
    KT_WEB_PLUGIN="$<TARGET_FILE:webloop>" KT_WEB_ENGINE="$<TARGET_FILE:webloop_engine>")
  add_dependencies(kt_shared_gl_choice_tests webloop webloop_engine)
endif()

add_executable(KTPro ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_LIST_DIR}/begin_session.cpp)
target_link_libraries(KTPro PRIVATE
  kt_command_line kt_shared_gl_choice kt_mainwin kt_uiwin kt_info_window kt_session kt_session_guards kt_plugins kt_render kt_sysinfo_gl kt_lang
  kt_settings kt_package kt_record kt_paths kt_log KTbattery kt_common kt_identity)
set_target_properties(KTPro PROPERTIES ENABLE_EXPORTS ON)
kt_deliverable(KTPro)
# What the program reads at start-up comes with it.
add_dependencies(KTPro kt_language_file kt_data_package kt_help_pages)

kt_test(kt_command_line_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_test.cpp
  LIBS kt_command_line)
target_include_directories(kt_command_line_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/ktpro-cli/tests)
target_compile_definitions(kt_command_line_tests PRIVATE KT_PROGRAM="$<TARGET_FILE:KTPro>")
add_dependencies(kt_command_line_tests KTPro)
