# The system power status, read from the power-supply tree.
add_library(kt_power STATIC ${CMAKE_CURRENT_LIST_DIR}/power_status.cpp)
target_include_directories(kt_power PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_power PUBLIC KTbattery PRIVATE kt_common)
kt_warnings(kt_power)

kt_test(kt_power_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/power_status_test.cpp
          ${CMAKE_SOURCE_DIR}/battery/tests/sysfs_tree.cpp
  LIBS kt_power)
target_include_directories(kt_power_tests PRIVATE ${CMAKE_SOURCE_DIR}/battery/tests)
target_compile_definitions(kt_power_tests PRIVATE
  KT_FIXTURES="${CMAKE_SOURCE_DIR}/battery/tests/fixtures")

# Power-supply events from the kernel.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
add_library(kt_power_monitor STATIC ${CMAKE_CURRENT_LIST_DIR}/power_monitor.cpp)
target_include_directories(kt_power_monitor PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_power_monitor PRIVATE PkgConfig::LIBUDEV kt_common)
kt_warnings(kt_power_monitor)

kt_test(kt_power_monitor_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/power_monitor_test.cpp
  LIBS kt_power_monitor)
