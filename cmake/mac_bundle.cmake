# What every macOS bundle of the program carries besides its executable, made the same way
# for the stand-in's bundle tree, the GNUstep bundles and the Mac's (preset macos):
#
#   kvr8_mac_info_plist(<out> EXECUTABLE <name> IDENTIFIER <id> [ICON <file name>])
#       Info.plist from mac/resources/Info.plist: the project's version in
#       CFBundleShortVersionString and CFBundleVersion, the executable's name and the
#       bundle identifier, and CFBundleIconFile only when the bundle carries the icon.
#   kvr8_mac_icon(<out.icns>)
#       the icon, rendered from mac/resources/KVR8UpdateMac.svg at build time: rsvg-convert
#       with png2icns (Debian: librsvg2-bin, icnsutils) or with iconutil (a Mac). Sets
#       KVR8_MAC_ICON in the caller to the .icns, or to "" when no tools were found.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/mac/resources/Info.plist)

function(kvr8_mac_info_plist out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "EXECUTABLE;IDENTIFIER;ICON" "")
  if(NOT PROJECT_VERSION)
    message(FATAL_ERROR "kvr8_mac_info_plist: the project has no VERSION")
  endif()
  file(READ ${PROJECT_SOURCE_DIR}/mac/resources/Info.plist plist)
  foreach(placeholder KVR8_MAC_VERSION)
    if(NOT plist MATCHES "@${placeholder}@")
      message(FATAL_ERROR "kvr8_mac_info_plist: mac/resources/Info.plist lacks @${placeholder}@")
    endif()
  endforeach()
  string(REPLACE "@KVR8_MAC_VERSION@" "${PROJECT_VERSION}" plist "${plist}")
  string(REGEX REPLACE "(<key>CFBundleExecutable</key>[ \t\r\n]*<string>)[^<]*(</string>)"
         "\\1${arg_EXECUTABLE}\\2" plist "${plist}")
  string(REGEX REPLACE "(<key>CFBundleIdentifier</key>[ \t\r\n]*<string>)[^<]*(</string>)"
         "\\1${arg_IDENTIFIER}\\2" plist "${plist}")
  if(arg_ICON)
    string(REPLACE "\t<key>CFBundleInfoDictionaryVersion</key>"
           "\t<key>CFBundleIconFile</key>\n\t<string>${arg_ICON}</string>\n\t<key>CFBundleInfoDictionaryVersion</key>"
           plist "${plist}")
  endif()
  file(CONFIGURE OUTPUT ${out} CONTENT "${plist}" @ONLY)
endfunction()

find_program(KVR8_RSVG_CONVERT rsvg-convert)
find_program(KVR8_PNG2ICNS png2icns)
find_program(KVR8_ICONUTIL iconutil)

function(kvr8_mac_icon out)
  set(KVR8_MAC_ICON "" PARENT_SCOPE)
  if(NOT KVR8_RSVG_CONVERT OR (NOT KVR8_PNG2ICNS AND NOT KVR8_ICONUTIL))
    message(STATUS "KVR8UpdateMac: no rsvg-convert with png2icns or iconutil: the bundles go without an icon")
    return()
  endif()
  set(svg ${PROJECT_SOURCE_DIR}/mac/resources/KVR8UpdateMac.svg)
  get_filename_component(dir ${out} DIRECTORY)
  set(work ${dir}/icon.iconset)
  set(commands COMMAND ${CMAKE_COMMAND} -E make_directory ${work})
  if(KVR8_PNG2ICNS)
    set(pngs)
    foreach(size 16 32 48 128 256 512)
      list(APPEND commands COMMAND ${KVR8_RSVG_CONVERT} -w ${size} -h ${size} -o ${work}/${size}.png ${svg})
      list(APPEND pngs ${work}/${size}.png)
    endforeach()
    list(APPEND commands COMMAND ${KVR8_PNG2ICNS} ${out} ${pngs})
  else()
    # iconutil's names: icon_NxN.png and icon_NxN@2x.png (twice the pixels).
    foreach(size 16 32 128 256 512)
      math(EXPR double "${size} * 2")
      list(APPEND commands
        COMMAND ${KVR8_RSVG_CONVERT} -w ${size} -h ${size} -o ${work}/icon_${size}x${size}.png ${svg}
        COMMAND ${KVR8_RSVG_CONVERT} -w ${double} -h ${double} -o ${work}/icon_${size}x${size}@2x.png ${svg})
    endforeach()
    list(APPEND commands COMMAND ${KVR8_ICONUTIL} -c icns -o ${out} ${work})
  endif()
  add_custom_command(OUTPUT ${out} ${commands} DEPENDS ${svg} VERBATIM)
  set(KVR8_MAC_ICON ${out} PARENT_SCOPE)
endfunction()
