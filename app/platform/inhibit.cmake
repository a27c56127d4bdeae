# Holding off suspend, shut-down and the screen saver over D-Bus.
find_package(Qt6 REQUIRED COMPONENTS Core DBus)
add_library(kt_inhibit STATIC ${CMAKE_CURRENT_LIST_DIR}/inhibit.cpp)
target_include_directories(kt_inhibit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_inhibit PUBLIC Qt6::Core Qt6::DBus)
kt_warnings(kt_inhibit)

kt_test(kt_inhibit_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/inhibit_test.cpp
  LIBS kt_inhibit)
