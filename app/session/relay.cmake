# The user-interface thread's relay for the sampling, render and test threads.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(kt_ui_relay STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_relay.cpp)
target_include_directories(kt_ui_relay PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_ui_relay PUBLIC Qt6::Core)
kt_warnings(kt_ui_relay)
