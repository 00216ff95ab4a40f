# The folder a user gets: KVR8_DIST_DIR (dist/ at the top) with KVR8Update.exe, KVR8Update.ENU, filename.ifo
# and the update data file it names. Made by the target `dist` (part of the default build)
# and installed as it is by `cmake --install`.
#
# The update data file is a small sample made by the native `kvr8-vdt sample --small`:
# the cross build cannot run a host tool of its own, so it takes the one of a native build
# (KVR8_HOST_VDT; found in <source>/build by default) or, when there is none, builds
# kvr8-vdt natively in <build>/host-tools as a step of its own.
set(kvr8_dist_vdt_name KVR8Update.vdt)

set(KVR8_HOST_VDT ${PROJECT_SOURCE_DIR}/build/tools/vdt/kvr8-vdt CACHE FILEPATH
    "Native kvr8-vdt that makes the dist's sample update data file (when it does not exist, a host step builds one)")
if(EXISTS ${KVR8_HOST_VDT})
  set(kvr8_host_vdt ${KVR8_HOST_VDT})
  set(kvr8_host_vdt_depends ${KVR8_HOST_VDT})
else()
  set(kvr8_host_tools ${CMAKE_BINARY_DIR}/host-tools)
  set(kvr8_host_vdt ${kvr8_host_tools}/tools/vdt/kvr8-vdt)
  add_custom_command(OUTPUT ${kvr8_host_vdt}
    COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CMAKE_TOOLCHAIN_FILE
            ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${kvr8_host_tools} -G Ninja
            -DCMAKE_BUILD_TYPE=Release
    COMMAND ${CMAKE_COMMAND} --build ${kvr8_host_tools} --target kvr8-vdt
    COMMENT "Building the native kvr8-vdt for the sample update data file"
    VERBATIM)
  set(kvr8_host_vdt_depends ${kvr8_host_vdt})
endif()

add_custom_command(OUTPUT ${KVR8_DIST_DIR}/${kvr8_dist_vdt_name}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR8_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KVR8_DIST_DIR}/${kvr8_dist_vdt_name}
  COMMAND ${kvr8_host_vdt} sample --small --out ${KVR8_DIST_DIR}/${kvr8_dist_vdt_name}
  DEPENDS ${kvr8_host_vdt_depends}
  COMMENT "Sample update data file for dist"
  VERBATIM)

# The package info file, in the system's own line ends.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/filename.ifo
     CONTENT "[DATA]\r\nFileName=${kvr8_dist_vdt_name}\r\n")

# The build keeps its symbols and debugging information; the copies a user gets carry
# neither.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip for the dist files: the MinGW binutils (scripts/install-win32-deps)")
endif()
set(kvr8_dist_strip COMMAND ${CMAKE_STRIP} --strip-all ${KVR8_DIST_DIR}/KVR8Update.exe ${KVR8_DIST_DIR}/KVR8Update.ENU)

add_custom_command(OUTPUT ${KVR8_DIST_DIR}/KVR8Update.exe ${KVR8_DIST_DIR}/KVR8Update.ENU ${KVR8_DIST_DIR}/filename.ifo
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KVR8_DIST_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KVR8Update> $<TARGET_FILE:KVR8Update_ENU>
          ${CMAKE_CURRENT_BINARY_DIR}/filename.ifo ${KVR8_DIST_DIR}
  ${kvr8_dist_strip}
  DEPENDS KVR8Update KVR8Update_ENU ${CMAKE_CURRENT_BINARY_DIR}/filename.ifo
  COMMENT "Copying the program into dist"
  VERBATIM)

add_custom_target(dist ALL DEPENDS
  ${KVR8_DIST_DIR}/KVR8Update.exe ${KVR8_DIST_DIR}/KVR8Update.ENU ${KVR8_DIST_DIR}/filename.ifo
  ${KVR8_DIST_DIR}/${kvr8_dist_vdt_name})

install(DIRECTORY ${KVR8_DIST_DIR}/ DESTINATION .)
