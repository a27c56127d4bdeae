# kt_paths: every path the program reads from or writes to (AppDir, the
# writable root of the portable and installed layouts, the XDG folders).
add_library(kt_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/paths.cpp)
target_include_directories(kt_paths PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
kt_warnings(kt_paths)

# kt_locale: the user's short date, long time and decimal separator.
add_library(kt_locale STATIC ${CMAKE_CURRENT_LIST_DIR}/locale_text.cpp)
target_include_directories(kt_locale PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_locale PUBLIC kt_common)
kt_warnings(kt_locale)

# kt_ini: profile files (settings, language file), written atomically.
add_library(kt_ini STATIC ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp)
target_include_directories(kt_ini PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_ini PUBLIC kt_files PRIVATE kt_common)
kt_warnings(kt_ini)

kt_test(kt_paths_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/paths_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/locale_text_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ini_file_test.cpp
  LIBS kt_paths kt_locale kt_ini)
