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
