# KTPro: the main program. It exports its symbols, so that plug-ins find the
# host functions by name.
add_executable(KTPro ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(KTPro PRIVATE
  kt_mainwin kt_uiwin kt_info_window kt_session kt_session_guards kt_plugins kt_render kt_sysinfo_gl kt_lang
  kt_settings kt_package kt_record kt_paths kt_log KTbattery kt_common kt_identity)
set_target_properties(KTPro PROPERTIES ENABLE_EXPORTS ON)
kt_deliverable(KTPro)
# What the program reads at start-up comes with it.
foreach(t kt_language_file kt_data_package kt_help_pages)
  if(TARGET ${t})
    add_dependencies(KTPro ${t})
  endif()
endforeach()
