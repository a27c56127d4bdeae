# Read by CPack's Debian generator through the project's CPack options.
# The program's Depends come from the libraries its commands, its libraries
# and the power-scheme plug-in link; the mode plug-ins' libraries (the media
# and web engines) are only recommended, so that the package installs
# without them and the program then offers no such mode (its loader logs
# why the plug-in did not load and goes on).
#
# In:  KT_DEB_FILES        the generated list file that sets KT_DEB_CORE_FILES
#                          and KT_DEB_PLUGIN_FILES (built files, full paths)
#      KT_DEB_PRIVATE_DIR  the program folder of the build (our own libraries)
#      KT_DEB_WORK_DIR     where dpkg-shlibdeps may run
#      KT_DEB_DEPENDS, KT_DEB_RECOMMENDS  what dpkg-shlibdeps cannot see
# Out: CPACK_DEBIAN_PACKAGE_DEPENDS, CPACK_DEBIAN_PACKAGE_RECOMMENDS

include("${KT_DEB_FILES}")

# The shared-library dependencies of FILES, as dpkg-shlibdeps writes them
# ("libc6 (>= 2.34)"), one list entry each.
function(kt_shlibdeps out)
  set(${out} "" PARENT_SCOPE)
  if(NOT ARGN)
    return()
  endif()
  string(RANDOM LENGTH 8 tag)
  set(dir "${KT_DEB_WORK_DIR}/kt-shlibdeps-${tag}")
  # dpkg-shlibdeps wants a source package's control file where it runs.
  file(MAKE_DIRECTORY "${dir}/debian")
  file(WRITE "${dir}/debian/control" "")
  execute_process(
    COMMAND dpkg-shlibdeps "-l${KT_DEB_PRIVATE_DIR}" --ignore-missing-info -O ${ARGN}
    WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE text ERROR_VARIABLE error RESULT_VARIABLE rc)
  file(REMOVE_RECURSE "${dir}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps failed: ${error}")
  endif()
  string(REGEX REPLACE "^.*Depends=" "" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE ", " ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

kt_shlibdeps(core ${KT_DEB_CORE_FILES})
kt_shlibdeps(modes ${KT_DEB_PLUGIN_FILES})

set(core_names "")
foreach(dep IN LISTS core)
  string(REGEX MATCH "^[^ ]+" name "${dep}")
  list(APPEND core_names "${name}")
endforeach()
set(recommends "")
foreach(dep IN LISTS modes)
  string(REGEX MATCH "^[^ ]+" name "${dep}")
  list(FIND core_names "${name}" known) # CPack reads this without the project's policies
  if(known EQUAL -1)
    list(APPEND recommends "${dep}")
  endif()
endforeach()

list(APPEND core ${KT_DEB_DEPENDS})
list(APPEND recommends ${KT_DEB_RECOMMENDS})
list(JOIN core ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
# CPack's own scan would read the plug-ins too and depend on their libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
