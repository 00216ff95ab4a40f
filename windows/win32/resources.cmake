# The program's resources beside the sources: the manifest, the string tables from
# windows/strings.def, the version (from the project's version) and the icon, rendered from
# its SVG at build time (rsvg-convert, icotool: scripts/install-win32-deps).
#
# Targets that compile KVR8Update.rc link kvr8_win32_resources: its include folders hold the
# sources and the generated files, and it makes them wait for the generated files.
set(kvr8_win32_resource_source ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(kvr8_win32_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(kvr8_win32_resource_dirs ${kvr8_win32_resource_source} ${kvr8_win32_generated_dir})

configure_file(${kvr8_win32_resource_source}/version.h.in ${kvr8_win32_generated_dir}/version.h @ONLY)

find_program(KVR8_RSVG_CONVERT rsvg-convert)
find_program(KVR8_ICOTOOL icotool)
if(NOT KVR8_RSVG_CONVERT OR NOT KVR8_ICOTOOL)
  message(FATAL_ERROR "The program's icon needs rsvg-convert and icotool (librsvg2-bin, icoutils): "
                      "run scripts/install-win32-deps")
endif()

# Small sizes as bitmaps for the title bar and lists; the large one stored as PNG.
set(kvr8_icon_svg ${kvr8_win32_resource_source}/KVR8Update.svg)
set(kvr8_icon ${kvr8_win32_generated_dir}/KVR8Update.ico)
set(kvr8_icon_args)
set(kvr8_icon_pngs)
foreach(size 16 24 32 48 256)
  set(png ${kvr8_win32_generated_dir}/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${KVR8_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${kvr8_icon_svg}
    DEPENDS ${kvr8_icon_svg}
    VERBATIM)
  list(APPEND kvr8_icon_pngs ${png})
  if(size EQUAL 256)
    list(APPEND kvr8_icon_args --raw=${png})
  else()
    list(APPEND kvr8_icon_args ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${kvr8_icon}
  COMMAND ${KVR8_ICOTOOL} --create --output=${kvr8_icon} ${kvr8_icon_args}
  DEPENDS ${kvr8_icon_pngs}
  COMMENT "The program's icon from KVR8Update.svg"
  VERBATIM)
add_custom_target(kvr8_win32_generated DEPENDS ${kvr8_icon})

set(kvr8_rc_inputs
  ${PROJECT_SOURCE_DIR}/windows/strings.def
  ${kvr8_win32_resource_source}/KVR8Update.manifest
  ${kvr8_win32_resource_source}/version_info.rc.inc
  ${kvr8_win32_resource_source}/resource_ids.h
  ${kvr8_win32_generated_dir}/version.h)
set_property(SOURCE resources/KVR8Update.rc APPEND PROPERTY OBJECT_DEPENDS ${kvr8_rc_inputs} ${kvr8_icon})
set_property(SOURCE resources/KVR8Update_enu.rc APPEND PROPERTY OBJECT_DEPENDS ${kvr8_rc_inputs})

add_library(kvr8_win32_resources INTERFACE)
target_include_directories(kvr8_win32_resources INTERFACE ${kvr8_win32_resource_dirs})
add_dependencies(kvr8_win32_resources kvr8_win32_generated)
