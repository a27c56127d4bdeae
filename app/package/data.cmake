# The shipped data package Data/ktPro.kt3: gen-assets draws the four pictures
# and converts the reading text, kt3pack packs the five members.
#
# The packing tool and kt_add_package come from package.cmake and
# tools/kt3pack, both of which CMake reads after this file, so the rules are
# set up once the whole tree has been read.

function(kt_data_package_rules)
  set(src ${CMAKE_SOURCE_DIR}/app/package/data)
  set(out ${CMAKE_BINARY_DIR}/assets)
  set(pictures Splash.bmp Top.bmp BatTex.bmp MetalTex.bmp)
  set(members)
  foreach(m ${pictures} Text.txt)
    list(APPEND members ${out}/${m})
  endforeach()

  add_custom_command(
    OUTPUT ${members}
    COMMAND $<TARGET_FILE:gen-assets> --text ${src}/Text.utf8.txt --out ${out}
    DEPENDS gen-assets ${src}/Text.utf8.txt
    COMMENT "Drawing the pictures and converting the text of the data package"
    VERBATIM)

  # Text and the smooth pictures shrink well; the brushed metal is mostly
  # noise and stays stored as it is, so the shipped package also carries
  # an uncompressed member.
  set(compressed Text.txt Splash.bmp Top.bmp BatTex.bmp)
  set(package ${KT_APPDIR}/Data/ktPro.kt3)

  kt_add_package(TARGET kt_data_package OUTPUT ${package}
                 FILES ${members} COMPRESS ${compressed})
  add_test(NAME data_package_members
           COMMAND ${CMAKE_COMMAND}
             -DKT3PACK=$<TARGET_FILE:kt3pack> -DPACKAGE=${package}
             -DMEMBERS_DIR=${out} "-DCOMPRESSED=${compressed}"
             -DWORK_DIR=${CMAKE_BINARY_DIR}/assets-check
             -P ${src}/check_package.cmake)
  set_tests_properties(data_package_members PROPERTIES LABELS unit)

  kt_test(shipped_assets_tests
    LABELS unit
    SOURCES ${src}/tests/shipped_assets_test.cpp
    LIBS kt_common)
  target_compile_definitions(shipped_assets_tests PRIVATE
    KT_ASSETS_DIR="${out}" KT_TEXT_SOURCE="${src}/Text.utf8.txt")
  add_dependencies(shipped_assets_tests kt_data_package)
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kt_data_package_rules)
