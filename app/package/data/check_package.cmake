# Checks the shipped package with the packing tool: `kt3pack list` names the
# six members (compressed where the build asked for it) and `kt3pack extract`
# gives back each member's bytes exactly.
#
# cmake -DKT3PACK=... -DPACKAGE=... -DMEMBERS_DIR=... -DCOMPRESSED="a;b"
#       -DWORK_DIR=... -P check_package.cmake

cmake_minimum_required(VERSION 3.25)

set(expected BatTex.bmp MetalTex.bmp Splash.bmp Text.txt Top.bmp Top@2x.bmp)

execute_process(COMMAND ${KT3PACK} list ${PACKAGE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kt3pack list failed (${rc}):\n${listing}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
list(POP_FRONT lines header)
set(names)
foreach(line ${lines})
  if(line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields n)
  if(NOT n EQUAL 4)
    message(FATAL_ERROR "malformed listing line: '${line}'")
  endif()
  list(GET fields 0 name)
  list(GET fields 2 flag)
  list(GET fields 3 expanded)
  list(APPEND names ${name})
  if(name IN_LIST COMPRESSED)
    set(want 1)
  else()
    set(want 0)
  endif()
  if(NOT flag STREQUAL want)
    message(FATAL_ERROR "${name}: compressed flag ${flag}, expected ${want}")
  endif()
  file(SIZE ${MEMBERS_DIR}/${name} size)
  if(NOT expanded STREQUAL size)
    message(FATAL_ERROR "${name}: listed as ${expanded} bytes, the file has ${size}")
  endif()
endforeach()

list(SORT names)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "members '${names}', expected '${expected}'")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(name ${expected})
  execute_process(COMMAND ${KT3PACK} extract ${PACKAGE} ${name} ${WORK_DIR}/${name}
                  OUTPUT_VARIABLE msg ERROR_VARIABLE msg RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kt3pack extract ${name} failed (${rc}): ${msg}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${MEMBERS_DIR}/${name} ${WORK_DIR}/${name}
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${name}: extracted bytes differ from the member file")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
