# kt_lang: the language table (TLanguage, Lang, LoadLanguage, ListLanguages).
add_library(kt_lang STATIC ${CMAKE_CURRENT_LIST_DIR}/language.cpp)
target_include_directories(kt_lang PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kt_lang PUBLIC kt_ini kt_paths kt_common PRIVATE kt_log)
kt_warnings(kt_lang)

# kt_settings: the settings file (LANGUAGE, GRAPHWIDTH, the session length).
add_library(kt_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/settings.cpp)
target_include_directories(kt_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kt_settings PUBLIC kt_ini kt_paths kt_session_length kt_common PRIVATE kt_log)
kt_warnings(kt_settings)

# The shipped language file: the source is UTF-8 with LF line ends, the
# program reads Windows-1251 with CR LF, so the build converts it.
add_executable(kt_to_cp1251 ${CMAKE_CURRENT_LIST_DIR}/data/text_to_cp1251.cpp)
target_link_libraries(kt_to_cp1251 PRIVATE kt_files kt_common)
kt_warnings(kt_to_cp1251)

set(KT_LANGUAGE_FILE ${KT_APPDIR}/Data/language.ini)
add_custom_command(
  OUTPUT ${KT_LANGUAGE_FILE}
  COMMAND kt_to_cp1251 ${CMAKE_CURRENT_LIST_DIR}/data/language.ini ${KT_LANGUAGE_FILE}
  DEPENDS kt_to_cp1251 ${CMAKE_CURRENT_LIST_DIR}/data/language.ini
  COMMENT "Converting the language file to Windows-1251"
  VERBATIM)
add_custom_target(kt_language_file ALL DEPENDS ${KT_LANGUAGE_FILE})

kt_test(kt_lang_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/language_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/settings_test.cpp
  LIBS kt_lang kt_settings kt_log)
target_include_directories(kt_lang_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../platform/tests)
target_compile_definitions(kt_lang_tests PRIVATE
  KT_SHIPPED_LANGUAGE_FILE="${KT_LANGUAGE_FILE}"
  KT_LANGUAGE_SOURCE="${CMAKE_CURRENT_LIST_DIR}/data/language.ini")
add_dependencies(kt_lang_tests kt_language_file)
