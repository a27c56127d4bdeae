# Shared build rules of the project.

# The build tree is a portable program folder: the executables, libraries,
# Data/ and plugins/ of the program stand side by side in KT_APPDIR, with
# a `portable` marker so that the program keeps its files there.
set(KT_APPDIR ${CMAKE_BINARY_DIR}/KTPro)
file(MAKE_DIRECTORY ${KT_APPDIR} ${KT_APPDIR}/Data)
file(TOUCH ${KT_APPDIR}/portable)

set(KT_WARNINGS -Wall -Wextra -Wpedantic)
set(KT_CXX_WARNINGS ${KT_WARNINGS} -Wsuggest-override)

if(KT_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(KT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# kt_warnings(target): our own code compiles without warnings.
function(kt_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${KT_CXX_WARNINGS}>
    $<$<COMPILE_LANGUAGE:C>:${KT_WARNINGS}>)
endfunction()

# kt_deliverable(target): places a program or library into the program folder
# and lets it find its sibling libraries there.
function(kt_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${KT_APPDIR}
    LIBRARY_OUTPUT_DIRECTORY ${KT_APPDIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
  kt_warnings(${target})
endfunction()

# kt_test(target LABELS l1 [l2...] SOURCES ... LIBS ...): a GoogleTest program
# registered with CTest; every test carries its labels so that CI can pick
# its default set.
include(GoogleTest)
function(kt_test target)
  cmake_parse_arguments(T "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_LIBS} kt_test_support GTest::gtest GTest::gtest_main
                                          GTest::gmock)
  kt_warnings(${target})
  gtest_discover_tests(${target}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 30)
endfunction()

# kt_xvfb_command(VAR): the command prefix that runs a test program on a
# virtual display of its own. Each call hands out its own first display
# number, so tests that start at the same moment under `ctest -j` do not race
# for the same free display (xvfb-run -a only moves on once one is taken).
# Several checkouts built on one machine set their own base so that their
# test runs never meet on a display number.
set(KT_XVFB_BASE 110 CACHE STRING "First display number of the GUI tests")
set_property(GLOBAL PROPERTY KT_XVFB_NEXT ${KT_XVFB_BASE})
function(kt_xvfb_command var)
  get_property(n GLOBAL PROPERTY KT_XVFB_NEXT)
  math(EXPR next "${n} + 10")
  set_property(GLOBAL PROPERTY KT_XVFB_NEXT ${next})
  set(${var} xvfb-run -a -n ${n} -s "-screen 0 1280x1024x24 -nolisten tcp" PARENT_SCOPE)
endfunction()

# kt_weston_command(VAR): the command prefix that runs a test program as a
# client of a headless Weston of its own (its own socket in its own
# XDG_RUNTIME_DIR), with QT_QPA_PLATFORM=wayland.
function(kt_weston_command var)
  set(${var} ${CMAKE_SOURCE_DIR}/tools/weston-run.sh PARENT_SCOPE)
endfunction()

# kt_gui_platform_tests(NAME COMMAND...): the window test program COMMAND
# twice, as NAME_x11 on Xvfb (QT_QPA_PLATFORM=xcb) and as NAME_wayland on a
# headless Weston, both labelled gui.
function(kt_gui_platform_tests name)
  kt_xvfb_command(kt_xvfb)
  kt_weston_command(kt_weston)
  add_test(NAME ${name}_x11
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=xcb ${kt_xvfb} ${ARGN})
  add_test(NAME ${name}_wayland COMMAND ${kt_weston} ${ARGN})
  set_tests_properties(${name}_x11 ${name}_wayland PROPERTIES LABELS gui TIMEOUT 300)
endfunction()

# kt_check_parts(): checks KT_PARTS against KT_ALL_PARTS and each chosen
# part's KT_PART_NEEDS_<part>, and sets KT_WHOLE_TREE when every part is
# built. A part that is asked for and missing stops the configure.
function(kt_check_parts)
  foreach(part ${KT_PARTS})
    if(NOT part IN_LIST KT_ALL_PARTS)
      message(FATAL_ERROR "KT_PARTS names \"${part}\", which is no part of the tree "
                          "(the parts: ${KT_ALL_PARTS})")
    endif()
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${part}/CMakeLists.txt)
      message(FATAL_ERROR "The part \"${part}\" is missing: "
                          "${CMAKE_SOURCE_DIR}/${part}/CMakeLists.txt does not exist")
    endif()
    foreach(need ${KT_PART_NEEDS_${part}})
      if(NOT need IN_LIST KT_PARTS)
        message(FATAL_ERROR "The part \"${part}\" needs \"${need}\", which KT_PARTS leaves out")
      endif()
    endforeach()
  endforeach()
  set(whole TRUE)
  foreach(part ${KT_ALL_PARTS})
    if(NOT part IN_LIST KT_PARTS)
      set(whole FALSE)
    endif()
  endforeach()
  set(KT_WHOLE_TREE ${whole} PARENT_SCOPE)
endfunction()

# kt_parts(<name>...): reads the calling folder's parts <name>.cmake in the
# order given. The list is written out, so a listed part that is missing
# stops the configure; so does a .cmake file in the folder that the list
# leaves out, so that a new part is never silently left unbuilt. A macro, as
# the parts set variables for the folder.
macro(kt_parts)
  kt_check_part_list(${CMAKE_CURRENT_LIST_DIR} ${ARGN})
  foreach(_kt_part ${ARGN})
    include(${CMAKE_CURRENT_LIST_DIR}/${_kt_part}.cmake)
  endforeach()
endmacro()

function(kt_check_part_list dir)
  set(listed ${ARGN})
  foreach(part ${listed})
    if(NOT EXISTS ${dir}/${part}.cmake)
      message(FATAL_ERROR "The part ${dir}/${part}.cmake is missing")
    endif()
  endforeach()
  # Only a check: what is built comes from the list above.
  file(GLOB found RELATIVE ${dir} CONFIGURE_DEPENDS ${dir}/*.cmake)
  foreach(file ${found})
    string(REGEX REPLACE "\\.cmake$" "" part "${file}")
    if(NOT part IN_LIST listed)
      message(FATAL_ERROR "${dir}/${file} is in no list of parts: "
                          "name \"${part}\" in the kt_parts() call of ${dir}")
    endif()
  endforeach()
endfunction()

# kt_subdirectories(<folder>...): adds the listed folders of the calling
# folder. A listed folder without its CMakeLists.txt stops the configure
# with its name, rather than a part of the tree going missing. A macro, so
# that the folders see the caller's variables as add_subdirectory gives them.
macro(kt_subdirectories)
  foreach(_kt_dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_kt_dir}/CMakeLists.txt)
      message(FATAL_ERROR "The folder ${CMAKE_CURRENT_SOURCE_DIR}/${_kt_dir} is missing "
                          "or has no CMakeLists.txt")
    endif()
    add_subdirectory(${_kt_dir})
  endforeach()
endmacro()
