# The OpenGL surface format of the render window and of the context that
# reads the driver's strings.
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(kt_gl_format STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_format.cpp)
target_include_directories(kt_gl_format PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_gl_format PUBLIC Qt6::Gui)
kt_warnings(kt_gl_format)
