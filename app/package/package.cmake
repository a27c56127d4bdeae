# The data package: the container (TFilesPackage), its Huffman codec and the
# compressor that the packing tool kt3pack uses.

# kt_add_package(TARGET name OUTPUT path FILES f1 f2 ... [COMPRESS n1 n2 ...]
#                [DEPENDS d1 ...])
#
# Builds a data package at build time with kt3pack:
#   TARGET    a custom target (part of ALL) that builds the package;
#   OUTPUT    the package file to write, e.g. ${KT_APPDIR}/Data/ktPro.kt3;
#   FILES     the member files, absolute paths or paths relative to the calling
#             folder; each member is named by its file's base name, in this
#             order;
#   COMPRESS  member names (base names) to store compressed; the others are
#             stored as they are;
#   DEPENDS   further targets or files to build first (e.g. the generator of
#             the member files, when FILES are its outputs).
# The package is rebuilt when a member file or kt3pack changes. The header's
# creation time is taken from SOURCE_DATE_EPOCH when the environment of the
# build sets it, so that a reproducible build gives the same bytes.
function(kt_add_package)
  cmake_parse_arguments(P "" "TARGET;OUTPUT" "FILES;COMPRESS;DEPENDS" ${ARGN})
  if(NOT P_TARGET OR NOT P_OUTPUT OR NOT P_FILES)
    message(FATAL_ERROR "kt_add_package needs TARGET, OUTPUT and FILES")
  endif()
  set(files)
  foreach(f ${P_FILES})
    if(NOT IS_ABSOLUTE ${f})
      set(f ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endif()
    list(APPEND files ${f})
  endforeach()
  set(compress_args)
  foreach(n ${P_COMPRESS})
    list(APPEND compress_args --compress ${n})
  endforeach()
  get_filename_component(out_dir ${P_OUTPUT} DIRECTORY)
  add_custom_command(
    OUTPUT ${P_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND $<TARGET_FILE:kt3pack> create ${P_OUTPUT} ${compress_args} ${files}
    DEPENDS kt3pack ${files} ${P_DEPENDS}
    COMMENT "Packing ${P_OUTPUT}"
    VERBATIM)
  add_custom_target(${P_TARGET} ALL DEPENDS ${P_OUTPUT})
endfunction()

add_library(kt_package STATIC
  src/simple_tree.cpp
  src/huffman.cpp
  src/packer.cpp
  src/files_package.cpp)
target_include_directories(kt_package PUBLIC include)
target_link_libraries(kt_package PUBLIC kt_common)
kt_warnings(kt_package)

kt_test(kt_package_tests
  LABELS unit
  SOURCES
    tests/tree_test.cpp
    tests/codec_test.cpp
    tests/files_package_test.cpp
  LIBS kt_package)

if(KT_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz.cmake)
endif()

if(KT_BENCHMARKS)
  find_package(ZLIB REQUIRED)
  add_executable(package_bench bench/package_bench.cpp)
  target_link_libraries(package_bench PRIVATE kt_package benchmark::benchmark ZLIB::ZLIB)
  kt_warnings(package_bench)
endif()
