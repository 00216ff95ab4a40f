# The macOS build (preset macos, Apple clang, arm64 and x86_64): two application bundles,
# each ad-hoc signed.
#
#   dist/KVR8UpdateMac.app the program users receive: the AppKit layer with the system's
#                          I/O Kit, volumes and workspace (mac/darwin/); no emulator and no
#                          stand-in linked in
#   build-macos/macos/KVR8UpdateMacDemo.app
#                          the same program with the emulated drive behind the stand-in's
#                          registry and volumes, as KVR8UpdateDemo.exe is on Windows
#
# Each: Contents/MacOS/<executable>, Contents/Info.plist (cmake/mac_bundle.cmake's, with the
# project's version and the icon), Contents/PkgInfo, Contents/Resources/ with the icon,
# {en,ja}.lproj/Localizable.strings and the update data file.
enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 17)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
set(CMAKE_OBJCXX_EXTENSIONS OFF)

find_library(KVR8_APPKIT_FRAMEWORK Cocoa REQUIRED)
find_library(KVR8_IOKIT_FRAMEWORK IOKit REQUIRED)
find_library(KVR8_COREFOUNDATION_FRAMEWORK CoreFoundation REQUIRED)
find_program(KVR8_CODESIGN codesign REQUIRED)

set(kvr8_cocoa_dir ${CMAKE_CURRENT_SOURCE_DIR}/cocoa)
set(kvr8_darwin_dir ${CMAKE_CURRENT_SOURCE_DIR}/darwin)

# The AppKit layer both programs share; manual retain and release, as on GNUstep.
add_library(kvr8_mac_appkit STATIC
  ${kvr8_cocoa_dir}/cocoa_platform.mm
  ${kvr8_cocoa_dir}/main_window_view.mm
  ${kvr8_cocoa_dir}/launched_program.mm
)
target_compile_options(kvr8_mac_appkit PUBLIC $<$<COMPILE_LANGUAGE:OBJCXX>:-fno-objc-arc>)
target_link_libraries(kvr8_mac_appkit PUBLIC kvr8_mac ${KVR8_APPKIT_FRAMEWORK})

# The system backends over IOKitLib, CoreFoundation, IOPMLib, Mach and statfs.
add_library(kvr8_mac_darwin STATIC
  ${kvr8_darwin_dir}/darwin_iokit.cpp
  ${kvr8_darwin_dir}/darwin_core_services.cpp
)
target_link_libraries(kvr8_mac_darwin PUBLIC kvr8_mac ${KVR8_IOKIT_FRAMEWORK} ${KVR8_COREFOUNDATION_FRAMEWORK})

add_executable(kvr8_update_mac MACOSX_BUNDLE ${kvr8_cocoa_dir}/main.mm)
target_link_libraries(kvr8_update_mac PRIVATE kvr8_mac_appkit kvr8_mac_darwin)

add_executable(kvr8_update_mac_demo MACOSX_BUNDLE ${kvr8_cocoa_dir}/demo_main.mm ${kvr8_cocoa_dir}/self_drive.mm)
target_link_libraries(kvr8_update_mac_demo PRIVATE kvr8_mac_appkit kvr8_mac_sim)

set(kvr8_demo_plist ${CMAKE_CURRENT_BINARY_DIR}/demo/Info.plist)
kvr8_mac_info_plist(${kvr8_demo_plist} EXECUTABLE KVR8UpdateMacDemo IDENTIFIER jp.co.vorlande.KVR8UpdateMacDemo
                    ICON "${kvr8_mac_icon_name}")

# Lays out one bundle around its executable in `folder` and signs it (ad hoc: no identity).
function(kvr8_mac_bundle target executable plist folder)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${executable}
    RUNTIME_OUTPUT_DIRECTORY ${folder}
    MACOSX_BUNDLE_INFO_PLIST ${plist})
  set(resources $<TARGET_BUNDLE_CONTENT_DIR:${target}>/Resources)
  set(copies
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/resources/PkgInfo
            $<TARGET_BUNDLE_CONTENT_DIR:${target}>/PkgInfo
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KVR8_MAC_APP}/Contents/Resources/KVR8Update.vdt
            ${resources}/KVR8Update.vdt)
  foreach(language en ja)
    list(APPEND copies
      COMMAND ${CMAKE_COMMAND} -E make_directory ${resources}/${language}.lproj
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${KVR8_MAC_BUNDLE_STRINGS_DIR}/${language}.lproj/Localizable.strings
              ${resources}/${language}.lproj/Localizable.strings)
  endforeach()
  if(KVR8_MAC_ICON)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KVR8_MAC_ICON} ${resources}/${kvr8_mac_icon_name})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    ${copies}
    COMMAND ${KVR8_CODESIGN} --force --sign - --timestamp=none $<TARGET_BUNDLE_DIR:${target}>
    VERBATIM)
  add_dependencies(${target} kvr8_mac_app kvr8_mac_bundle_strings)
endfunction()

# What users receive lands in dist/ (as the Windows program does); the demo stays in the
# build folder.
kvr8_mac_bundle(kvr8_update_mac KVR8UpdateMac ${KVR8_MAC_INFO_PLIST} ${KVR8_DIST_DIR})
kvr8_mac_bundle(kvr8_update_mac_demo KVR8UpdateMacDemo ${kvr8_demo_plist} ${PROJECT_BINARY_DIR}/macos)
