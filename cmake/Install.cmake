# Installation, the portable archive and the Debian package.
#
#   cmake --install BUILD --prefix P
#     P/lib/KTPro/     the program folder: executables, libraries, Data/,
#                      plugins/; never written at run time (no `portable`
#                      file, so the program keeps its files in the XDG folders)
#     P/bin/           relative symbolic links to the commands
#     P/share/         desktop entry, MIME type, icons, AppStream metainfo,
#                      man pages, copyright and change log
#   cpack -G TGZ       the portable program folder with its `portable` marker
#   cpack -G DEB       the installed layout below /usr, with its run-time
#                      dependencies
#
# This file is read last, so every target of the tree is known here.

set(KT_APP_ID org.ktpro.KTPro)
set(KT_INSTALL_APPDIR lib/KTPro)
set(KT_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# --- One version text for every command ---------------------------------
set(KT_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
file(CONFIGURE OUTPUT ${KT_VERSION_DIR}/kt_version.h CONTENT
  "// Made by CMake from the project's version; do not edit.\n#pragma once\n#define KT_VERSION \"@PROJECT_VERSION@\"\n"
  @ONLY)
set(KT_COMMANDS KTPro ktpro-cli battery-sim KTupdate kt3pack update-sign gen-assets)
foreach(cmd ${KT_COMMANDS})
  target_include_directories(${cmd} PRIVATE ${KT_VERSION_DIR})
endforeach()

# --- The program folder --------------------------------------------------
# The commands that stand in the program folder and get a link in bin/.
set(KT_INSTALLED_COMMANDS KTPro ktpro-cli battery-sim KTupdate kt3pack)
set(KT_INSTALLED_LIBRARIES KTbattery KTBench)
set(KT_INSTALLED_PLUGINS wattplan)
# The mode plug-ins that the build was asked for (kt_mode_plugin in
# app/plugins). They are optional: the Debian package recommends their
# libraries, not depends on them.
get_property(KT_INSTALLED_MODES GLOBAL PROPERTY KT_MODE_PLUGINS)
# The engines some of them load from their own folder (kt_mode_plugin_engine).
get_property(KT_INSTALLED_MODE_ENGINES GLOBAL PROPERTY KT_MODE_PLUGIN_ENGINES)

# Installs the program folder's contents into DEST. The same rules make the
# installed layout and the portable archive, so the two cannot drift apart.
function(kt_install_program_folder dest component)
  set(extra ${ARGN})
  foreach(t ${KT_INSTALLED_COMMANDS} ${KT_INSTALLED_LIBRARIES})
    install(TARGETS ${t}
      RUNTIME DESTINATION ${dest} COMPONENT ${component} ${extra}
      LIBRARY DESTINATION ${dest} COMPONENT ${component} ${extra})
  endforeach()
  foreach(t ${KT_INSTALLED_PLUGINS})
    install(TARGETS ${t} LIBRARY DESTINATION ${dest}/plugins COMPONENT ${component} ${extra})
  endforeach()
  # The mode plug-ins keep their clip and pages in a folder of their own.
  foreach(t ${KT_INSTALLED_MODES})
    install(TARGETS ${t} LIBRARY DESTINATION ${dest}/plugins/${t} COMPONENT ${component} ${extra})
    install(DIRECTORY ${KT_APPDIR}/plugins/${t} DESTINATION ${dest}/plugins
      COMPONENT ${component} ${extra} PATTERN "*.so" EXCLUDE PATTERN "*.engine" EXCLUDE
      PATTERN "*.part" EXCLUDE)
  endforeach()
  foreach(t ${KT_INSTALLED_MODE_ENGINES})
    get_target_property(mode ${t} KT_MODE)
    install(TARGETS ${t} LIBRARY DESTINATION ${dest}/plugins/${mode} COMPONENT ${component} ${extra})
  endforeach()
  # Data/ holds what the build made (data package, language file, help
  # pages). Files a portable run of the build tree may have written there
  # are the developer's own and stay out.
  install(DIRECTORY ${KT_APPDIR}/Data/ DESTINATION ${dest}/Data
    COMPONENT ${component} ${extra}
    PATTERN ktPro.ini EXCLUDE
    PATTERN ktupdate.ini EXCLUDE
    PATTERN ktupdate.seq EXCLUDE
    PATTERN "*.tmp" EXCLUDE
    PATTERN ".*" EXCLUDE)
endfunction()

kt_install_program_folder(${KT_INSTALL_APPDIR} program)

# The commands in bin/ are relative links, so the installed tree can be moved
# as a whole. The program finds its folder through /proc/self/exe, which
# names the link's target.
set(kt_link_code "")
foreach(cmd ${KT_INSTALLED_COMMANDS})
  string(APPEND kt_link_code "
    set(kt_link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${cmd}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${kt_link}\")
    file(CREATE_LINK \"../${KT_INSTALL_APPDIR}/${cmd}\" \"\${kt_link}\" SYMBOLIC)
    message(STATUS \"Installing: \${kt_link} -> ../${KT_INSTALL_APPDIR}/${cmd}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/bin/${cmd}\")
  ")
endforeach()
install(CODE "${kt_link_code}" COMPONENT program)

# --- Desktop integration and manuals -------------------------------------
# The updater changes only portable folders (an installed program is updated
# by the package manager), so its menu entry travels with the archive alone.
install(FILES ${KT_PACKAGING_DIR}/desktop/${KT_APP_ID}.desktop
  DESTINATION share/applications COMPONENT program)
install(FILES ${KT_PACKAGING_DIR}/desktop/${KT_APP_ID}.metainfo.xml
  DESTINATION share/metainfo COMPONENT program)
install(FILES ${KT_PACKAGING_DIR}/mime/${KT_APP_ID}.xml
  DESTINATION share/mime/packages COMPONENT program)
install(FILES ${KT_PACKAGING_DIR}/icons/${KT_APP_ID}.svg
  DESTINATION share/icons/hicolor/scalable/apps COMPONENT program)
set(KT_ICON_SIZES 16 22 24 32 48 64 128 256)
foreach(size ${KT_ICON_SIZES})
  install(FILES ${KT_PACKAGING_DIR}/icons/${size}/${KT_APP_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps COMPONENT program)
endforeach()

# Man pages and the change log are installed compressed, as the system's own
# are; -n keeps the time stamp out, so the same source gives the same bytes.
set(KT_DOC_BUILD_DIR ${CMAKE_BINARY_DIR}/generated/doc)
set(kt_compressed)
function(kt_gzip_doc source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KT_DOC_BUILD_DIR}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()
set(KT_MAN_PAGES KTPro ktpro-cli KTupdate kt3pack battery-sim)
foreach(page ${KT_MAN_PAGES})
  kt_gzip_doc(${KT_PACKAGING_DIR}/man/${page}.1 ${KT_DOC_BUILD_DIR}/${page}.1.gz)
  list(APPEND kt_compressed ${KT_DOC_BUILD_DIR}/${page}.1.gz)
  install(FILES ${KT_DOC_BUILD_DIR}/${page}.1.gz DESTINATION share/man/man1 COMPONENT program)
endforeach()
kt_gzip_doc(${KT_PACKAGING_DIR}/debian/changelog ${KT_DOC_BUILD_DIR}/changelog.gz)
list(APPEND kt_compressed ${KT_DOC_BUILD_DIR}/changelog.gz)
add_custom_target(kt_compressed_docs ALL DEPENDS ${kt_compressed})
install(FILES ${KT_PACKAGING_DIR}/debian/copyright ${KT_DOC_BUILD_DIR}/changelog.gz
  DESTINATION share/doc/ktpro COMPONENT program)

# --- The portable archive ------------------------------------------------
# Left out of a plain `cmake --install`: only the archive gets the marker,
# the licence and the updater's menu entry.
kt_install_program_folder(. portable EXCLUDE_FROM_ALL)
install(FILES ${KT_APPDIR}/portable ${CMAKE_SOURCE_DIR}/LICENSE
    ${KT_PACKAGING_DIR}/desktop/${KT_APP_ID}.Update.desktop
  DESTINATION . COMPONENT portable EXCLUDE_FROM_ALL)

# --- CPack ---------------------------------------------------------------
set(CPACK_PACKAGE_NAME KTPro)
set(CPACK_PACKAGE_VENDOR "KTPro developers")
set(CPACK_PACKAGE_CONTACT "KTPro developers <developers@ktpro.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Battery benchmark for notebooks")
# The long description as dpkg shows it: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [=[
KTPro loads a notebook in a repeatable way, samples its batteries every ten
seconds, keeps its record safe against the battery dying, and at the next
start turns the record into a discharge graph, a table and an HTML report
that also describes the machine.]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME KTPro-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_GENERATOR "TGZ;DEB")

# Debian package: the installed layout below /usr.
set(CPACK_DEBIAN_PACKAGE_NAME ktpro)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The run-time dependencies come from dpkg-shlibdeps, run by
# packaging/debian/plugin-depends.cmake when the package is made: what the
# commands, the libraries and the power-scheme plug-in link goes into
# Depends, what only the mode plug-ins link into Recommends. A machine
# without those libraries then runs the program without those modes.
set(kt_deb_core "")
foreach(t ${KT_INSTALLED_COMMANDS} ${KT_INSTALLED_LIBRARIES} ${KT_INSTALLED_PLUGINS})
  list(APPEND kt_deb_core "$<TARGET_FILE:${t}>")
endforeach()
set(kt_deb_modes "")
foreach(t ${KT_INSTALLED_MODES} ${KT_INSTALLED_MODE_ENGINES})
  list(APPEND kt_deb_modes "$<TARGET_FILE:${t}>")
endforeach()
set(KT_DEB_FILES ${CMAKE_BINARY_DIR}/KTProDebFiles.cmake)
file(GENERATE OUTPUT ${KT_DEB_FILES} CONTENT
  "set(KT_DEB_CORE_FILES \"${kt_deb_core}\")\nset(KT_DEB_PLUGIN_FILES \"${kt_deb_modes}\")\n")
# Opened at run time, so dpkg-shlibdeps cannot see them: the power-scheme
# plug-in's X libraries and xdg-open for the report. Mesa's drivers and Qt's
# Wayland platform are recommended only: a machine may bring its own OpenGL
# driver, and an X11 desktop needs no Wayland plug-in.
set(KT_DEB_DEPENDS "libx11-6;libxext6;xdg-utils")
# The video playback modes find their demuxers, parsers and decoders at run
# time (-bad holds h264parse and the va plug-in's hardware decoders), the
# hardware decoder only where the machine has one.
set(KT_DEB_RECOMMENDS "qt6-wayland;libgl1-mesa-dri;gstreamer1.0-plugins-base;gstreamer1.0-plugins-good;gstreamer1.0-plugins-bad;gstreamer1.0-libav;gstreamer1.0-vaapi")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb, xauth, xdotool")

# Per generator: the archive carries the portable component only, the
# Debian package everything else.
set(KT_CPACK_CONFIG ${CMAKE_BINARY_DIR}/KTProCPackOptions.cmake)
file(CONFIGURE OUTPUT ${KT_CPACK_CONFIG} CONTENT [=[
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL portable)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_ARCHIVE_FILE_NAME "KTPro-@PROJECT_VERSION@-portable")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/KTPro-@PROJECT_VERSION@")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program)
  set(CPACK_DEB_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
  set(KT_DEB_FILES "@KT_DEB_FILES@")
  set(KT_DEB_PRIVATE_DIR "@KT_APPDIR@")
  set(KT_DEB_WORK_DIR "@CMAKE_BINARY_DIR@/CMakeFiles")
  set(KT_DEB_DEPENDS "@KT_DEB_DEPENDS@")
  set(KT_DEB_RECOMMENDS "@KT_DEB_RECOMMENDS@")
  include("@KT_PACKAGING_DIR@/debian/plugin-depends.cmake")
endif()
]=] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${KT_CPACK_CONFIG})
set(CPACK_POST_BUILD_SCRIPTS ${KT_PACKAGING_DIR}/debian/strip-maintainer-scripts.cmake)
include(CPack)
