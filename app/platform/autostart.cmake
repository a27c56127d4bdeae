# Autostart entries of the program and its plug-ins.
add_library(kt_autostart STATIC ${CMAKE_CURRENT_LIST_DIR}/autostart.cpp)
target_include_directories(kt_autostart PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_autostart PUBLIC kt_files PRIVATE kt_common)
kt_warnings(kt_autostart)

kt_test(kt_autostart_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/autostart_test.cpp
  LIBS kt_autostart)
