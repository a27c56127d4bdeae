# libFuzzer target for the package reader and the expander, its seed corpus
# (members made by kt3pack from sample files) and a short smoke run.
target_compile_options(kt_package PRIVATE -fsanitize=fuzzer-no-link)
# The tree builder runs over whole frequency tables; its coverage says
# nothing the table reader's does not, and tracing its comparisons slows
# every run more than twofold. It keeps ASan and UBSan.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/../src/simple_tree.cpp PROPERTIES
  COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)

add_executable(package_fuzz ${CMAKE_CURRENT_LIST_DIR}/package_fuzz.cpp)
target_compile_options(package_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(package_fuzz PRIVATE -fsanitize=fuzzer)
target_link_libraries(package_fuzz PRIVATE kt_package)
kt_warnings(package_fuzz)

add_executable(package_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp)
target_link_libraries(package_fuzz_seeds PRIVATE kt_package)
kt_warnings(package_fuzz_seeds)

set(seed_inputs ${CMAKE_CURRENT_BINARY_DIR}/package_fuzz_inputs)
set(seed_corpus ${CMAKE_CURRENT_BINARY_DIR}/package_fuzz_corpus)
set(seed_names text.txt random.bin Splash.bmp run.bin one.bin empty.bin)
set(seed_files)
set(seed_compress)
foreach(n ${seed_names})
  list(APPEND seed_files ${seed_inputs}/${n})
  list(APPEND seed_compress --compress ${n})
endforeach()
add_custom_command(
  OUTPUT ${seed_corpus}/package
  COMMAND ${CMAKE_COMMAND} -E make_directory ${seed_inputs} ${seed_corpus}
  COMMAND $<TARGET_FILE:package_fuzz_seeds> inputs ${seed_inputs}
  COMMAND $<TARGET_FILE:kt3pack> create ${seed_inputs}/seed.kt3 ${seed_compress} ${seed_files}
  COMMAND $<TARGET_FILE:package_fuzz_seeds> split ${seed_inputs}/seed.kt3 ${seed_corpus}
  DEPENDS package_fuzz_seeds kt3pack
  COMMENT "Making the package fuzz seeds"
  VERBATIM)
add_custom_target(package_fuzz_corpus ALL DEPENDS ${seed_corpus}/package)

# The smoke run works on a copy, so that the seed folder stays as made.
add_test(NAME package_fuzz_smoke
  COMMAND ${CMAKE_COMMAND}
    -DFUZZER=$<TARGET_FILE:package_fuzz> -DSEEDS=${seed_corpus}
    -DWORK=${CMAKE_CURRENT_BINARY_DIR}/package_fuzz_smoke
    -P ${CMAKE_CURRENT_LIST_DIR}/smoke.cmake)
set_tests_properties(package_fuzz_smoke PROPERTIES LABELS fuzz TIMEOUT 120)
