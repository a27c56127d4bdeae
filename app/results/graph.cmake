# kt_graph: the discharge graph picture (raster, bitmap font, drawing) and its
# GIF output. kt_report: the HTML report.
find_package(GIF REQUIRED)

add_library(kt_graph STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bitmap24.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitmap_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gif_writer.cpp)
target_include_directories(kt_graph PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_graph PUBLIC kt_common PRIVATE kt_files GIF::GIF)
kt_warnings(kt_graph)

kt_test(kt_graph_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/graph_raster_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graph_draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/graph_gif_test.cpp
  LIBS kt_graph kt_files GIF::GIF)

add_library(kt_report STATIC ${CMAKE_CURRENT_LIST_DIR}/report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plugin_mode_section.cpp)
target_include_directories(kt_report PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_report PUBLIC kt_record kt_files kt_common PRIVATE kt_lang kt_locale)
kt_warnings(kt_report)

kt_test(kt_report_tests
  LABELS unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/report_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/plugin_mode_section_test.cpp
  LIBS kt_report kt_lang kt_locale)
target_compile_definitions(kt_report_tests PRIVATE
  KT_REPORT_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures")

if(KT_BENCHMARKS)
  add_executable(graph_bench ${CMAKE_CURRENT_LIST_DIR}/tests/graph_bench.cpp)
  target_link_libraries(graph_bench PRIVATE kt_graph kt_report benchmark::benchmark)
  kt_warnings(graph_bench)
endif()
