# Run by CPack after it made its packages. CPack's Debian generator adds
# postinst and postrm scripts that call ldconfig whenever a shared library
# lies below /usr/lib, even in a private folder that the dynamic linker never
# searches (our libraries are found through $ORIGIN). This rebuilds such a
# package without those scripts; everything else stays as CPack made it.
foreach(pkg IN LISTS CPACK_PACKAGE_FILES)
  if(NOT pkg MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${pkg}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${pkg}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(EXISTS "${path}")
      file(READ "${path}" body)
      # Only the generated scripts whose one job is ldconfig.
      string(REGEX REPLACE "#[^\n]*\n|[ \t]*set -e[^\n]*\n|[ \t\n]+" "" rest "${body}")
      if(rest MATCHES "^if\\[\"\\$1\"=\"(configure|remove)\"\\];thenldconfigfi$")
        file(REMOVE "${path}")
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${pkg}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
