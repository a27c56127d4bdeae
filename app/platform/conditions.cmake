# kt_machine_conditions: the run conditions read from the machine's files
# (brightness, cpufreq, platform profile, TLP, charge thresholds, kernel) and
# the package power from the powercap counters.
add_library(kt_machine_conditions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/machine_conditions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/powercap_meter.cpp)
target_include_directories(kt_machine_conditions PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_machine_conditions PUBLIC kt_common PRIVATE kt_sysinfo)
kt_warnings(kt_machine_conditions)

kt_test(kt_machine_conditions_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/machine_conditions_test.cpp
  LIBS kt_machine_conditions)
target_include_directories(kt_machine_conditions_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)

# kt_condition_bus: the D-Bus conditions (power profile, PrepareForSleep,
# SetBrightness), tested against python3-dbusmock on a private bus.
find_package(Qt6 REQUIRED COMPONENTS Core DBus)
# The header is listed so that moc finds its Q_OBJECT in include/.
add_library(kt_condition_bus STATIC ${CMAKE_CURRENT_LIST_DIR}/condition_bus_dbus.cpp
            ${CMAKE_CURRENT_LIST_DIR}/include/condition_bus_dbus.h)
set_target_properties(kt_condition_bus PROPERTIES AUTOMOC ON)
target_include_directories(kt_condition_bus PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_condition_bus PUBLIC Qt6::Core Qt6::DBus PRIVATE kt_inhibit)
kt_warnings(kt_condition_bus)

find_program(KT_DBUS_DAEMON dbus-daemon REQUIRED)
# The system's own interpreter, where the distribution's dbusmock is.
find_program(KT_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KT_SYSTEM_PYTHON)
  find_program(KT_SYSTEM_PYTHON python3 REQUIRED)
endif()
kt_test(kt_condition_bus_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/condition_bus_test.cpp
  LIBS kt_condition_bus Qt6::DBus)
target_include_directories(kt_condition_bus_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
target_compile_definitions(kt_condition_bus_tests PRIVATE
  KT_DBUS_DAEMON="${KT_DBUS_DAEMON}" KT_PYTHON="${KT_SYSTEM_PYTHON}")
