# kt_record: the program state record and the discharge record with its file
# and table.
find_package(ZLIB REQUIRED)

add_library(kt_record STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ktgraph.cpp)
# The state record's layout takes the battery library's records.
target_include_directories(kt_record PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(kt_record PUBLIC KTbattery kt_common kt_files kt_graph PRIVATE kt_locale ZLIB::ZLIB)
kt_warnings(kt_record)

kt_test(kt_record_tests
  LABELS unit
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/record_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/record_samples_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/record_table_test.cpp
  LIBS kt_record kt_locale ZLIB::ZLIB)

if(KT_BENCHMARKS)
  add_executable(record_bench ${CMAKE_CURRENT_LIST_DIR}/tests/record_bench.cpp)
  target_link_libraries(record_bench PRIVATE kt_record kt_report kt_lang benchmark::benchmark)
  kt_warnings(record_bench)
  target_include_directories(record_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  add_executable(full_records ${CMAKE_CURRENT_LIST_DIR}/bench/full_records.cpp)
  target_link_libraries(full_records PRIVATE kt_record)
  target_include_directories(full_records PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  kt_warnings(full_records)
endif()

if(KT_FUZZ)
  # Coverage feedback must reach the reader itself, not only the entry point.
  target_compile_options(kt_record PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(record_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/record_fuzz.cpp)
  target_compile_options(record_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(record_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(record_fuzz PRIVATE kt_record ZLIB::ZLIB)
  kt_warnings(record_fuzz)
  # A short smoke run over the seed corpus; the long runs are done by hand.
  # New inputs go to the first folder, so the seeds in the source tree stay
  # as they are.
  set(record_fuzz_work ${CMAKE_CURRENT_BINARY_DIR}/record_fuzz_corpus)
  file(MAKE_DIRECTORY ${record_fuzz_work})
  add_test(NAME record_fuzz_smoke
    COMMAND record_fuzz -max_total_time=20 -max_len=16384
            -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/record_fuzz_
            ${record_fuzz_work} ${CMAKE_CURRENT_LIST_DIR}/fuzz/corpus)
  set_tests_properties(record_fuzz_smoke PROPERTIES LABELS fuzz)
endif()
