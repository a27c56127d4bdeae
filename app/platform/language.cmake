# kt_lang: the language table (TLanguage, Lang, LoadLanguage, ListLanguages).
add_library(kt_lang STATIC ${CMAKE_CURRENT_LIST_DIR}/language.cpp)
target_include_directories(kt_lang PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_lang PUBLIC kt_ini kt_paths kt_common PRIVATE kt_log)
kt_warnings(kt_lang)

# The shipped language file is made in app/ui, where its source lives.
kt_test(kt_lang_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/language_test.cpp
  LIBS kt_lang kt_log)
target_include_directories(kt_lang_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
target_compile_definitions(kt_lang_tests PRIVATE
  KT_SHIPPED_LANGUAGE_FILE="${KT_APPDIR}/Data/language.ini"
  KT_LANGUAGE_SOURCE="${CMAKE_SOURCE_DIR}/app/ui/data/language.ini")
add_dependencies(kt_lang_tests kt_language_file)
