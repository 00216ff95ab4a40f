# The GNUstep build: the native Linux build plus the macOS program's AppKit layer in
# Objective-C++, compiled by g++ with its Objective-C++ front end (gobjc++) against GNUstep's
# AppKit and run under Xvfb. Opt in with -DKVR8_BUILD_COCOA=ON (preset gnustep); the
# packages come from scripts/install-gnustep-deps.
#
# What it gives the folders that use it:
#   kvr8_gnustep                 interface target: GNUstep's headers (as system headers, so
#                                -Wall -Wextra -Werror stay on for our own code), its
#                                Objective-C flags for .mm sources, its GUI libraries
#   kvr8_gnustep_bundle(...)     lays out an application bundle the way GNUstep finds it
#   KVR8_GNUSTEP_RUNNER          the script that runs a GUI program under its own Xvfb
# and it adds mac/cocoa/ and, with the tests, tests/probes/cocoa/.
option(KVR8_BUILD_COCOA "Build the macOS program's AppKit layer with GNUstep (Objective-C++)" OFF)
if(NOT KVR8_BUILD_COCOA)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  message(FATAL_ERROR "KVR8_BUILD_COCOA: the GNUstep build is a native build")
endif()

find_program(KVR8_GNUSTEP_CONFIG gnustep-config)
if(NOT KVR8_GNUSTEP_CONFIG)
  message(FATAL_ERROR "KVR8_BUILD_COCOA: gnustep-config not found (run scripts/install-gnustep-deps)")
endif()

# Objective-C++ is compiled by the C++ compiler when it is GCC with gobjc++ installed; GNUstep
# on Debian is built for GCC's Objective-C runtime, so clang is not an option here.
if(NOT CMAKE_OBJCXX_COMPILER)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "KVR8_BUILD_COCOA: needs g++ (GNUstep here uses GCC's Objective-C runtime)")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-prog-name=cc1objplus
                  OUTPUT_VARIABLE kvr8_cc1objplus OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${kvr8_cc1objplus}" OR NOT EXISTS "${kvr8_cc1objplus}")
    message(FATAL_ERROR "KVR8_BUILD_COCOA: ${CMAKE_CXX_COMPILER} has no Objective-C++ front end "
                        "(install gobjc++: scripts/install-gnustep-deps)")
  endif()
  set(CMAKE_OBJCXX_COMPILER ${CMAKE_CXX_COMPILER})
endif()
enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 17)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
set(CMAKE_OBJCXX_EXTENSIONS OFF)

function(kvr8_gnustep_config option out)
  execute_process(COMMAND ${KVR8_GNUSTEP_CONFIG} ${option}
                  OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "KVR8_BUILD_COCOA: gnustep-config ${option} failed")
  endif()
  separate_arguments(text UNIX_COMMAND "${text}")
  set(${out} ${text} PARENT_SCOPE)
endfunction()

# Of gnustep-config's flags we keep what the AppKit layer needs to compile: the dependency
# files (-MMD -MP; Ninja keeps its own), the optimisation and debug level (the build
# type's choice) and "-I." are left out; its include folders become system include folders.
kvr8_gnustep_config(--objc-flags kvr8_gnustep_objc_flags)
set(kvr8_gnustep_includes)
set(kvr8_gnustep_options)
foreach(flag IN LISTS kvr8_gnustep_objc_flags)
  if(flag MATCHES "^-I(.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "." AND IS_DIRECTORY "${CMAKE_MATCH_1}")
      list(APPEND kvr8_gnustep_includes "${CMAKE_MATCH_1}")
    endif()
  elseif(flag MATCHES "^-(MMD|MP|g[0-9]*|O[0-9sgz]*)$")
  else()
    list(APPEND kvr8_gnustep_options "${flag}")
  endif()
endforeach()
list(REMOVE_DUPLICATES kvr8_gnustep_options)
# -Wno-subobject-linkage: a class may hold a type that is local to its one .mm file; that is
# kept quiet for Objective-C++ sources.
# CMake 3.25 leaves the standard to GCC's default for OBJCXX: it is named here.
list(APPEND kvr8_gnustep_options -std=c++17 -Wno-subobject-linkage)

kvr8_gnustep_config(--gui-libs kvr8_gnustep_gui_libs)
set(kvr8_gnustep_link)
foreach(flag IN LISTS kvr8_gnustep_gui_libs)
  if(flag MATCHES "^-L(.+)$" AND NOT IS_DIRECTORY "${CMAKE_MATCH_1}")
    continue()
  endif()
  list(APPEND kvr8_gnustep_link "${flag}")
endforeach()

add_library(kvr8_gnustep INTERFACE)
target_include_directories(kvr8_gnustep SYSTEM INTERFACE ${kvr8_gnustep_includes})
target_include_directories(kvr8_gnustep INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(kvr8_gnustep INTERFACE "$<$<COMPILE_LANGUAGE:OBJCXX>:${kvr8_gnustep_options}>")
target_link_libraries(kvr8_gnustep INTERFACE ${kvr8_gnustep_link})

set(KVR8_GNUSTEP_RUNNER ${PROJECT_SOURCE_DIR}/tests/probes/cocoa/run-under-xvfb)

# kvr8_gnustep_bundle(<target> BUNDLE <dir> INFO_PLIST <file>
#                     [RESOURCE_ROOT <dir>] [RESOURCES <file>...] [DEPENDS <target>...])
#
# The bundle is the folder that holds the executable, with Resources/ directly inside it
# (this build's AppKit reads no Contents/ level): <dir>/<executable> beside
# <dir>/Resources/Info.plist and <dir>/Resources/<language>.lproj/. Every resource is
# copied into <dir>/Resources/: a relative path keeps its place below RESOURCE_ROOT
# (en.lproj/Localizable.strings), an absolute one (a generated file) lands at the top of
# Resources/. DEPENDS names targets that generate such files.
function(kvr8_gnustep_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BUNDLE;INFO_PLIST;RESOURCE_ROOT" "RESOURCES;DEPENDS")
  if(NOT arg_BUNDLE OR NOT arg_INFO_PLIST)
    message(FATAL_ERROR "kvr8_gnustep_bundle(${target}): BUNDLE and INFO_PLIST are required")
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${arg_BUNDLE})
  set(copies "${arg_INFO_PLIST}|Info.plist")
  foreach(resource IN LISTS arg_RESOURCES)
    if(IS_ABSOLUTE "${resource}")
      get_filename_component(name "${resource}" NAME)
      list(APPEND copies "${resource}|${name}")
    else()
      list(APPEND copies "${arg_RESOURCE_ROOT}/${resource}|${resource}")
    endif()
  endforeach()
  set(outputs)
  foreach(copy IN LISTS copies)
    string(REPLACE "|" ";" pair "${copy}")
    list(GET pair 0 source)
    list(GET pair 1 destination)
    set(output ${arg_BUNDLE}/Resources/${destination})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${output}
      DEPENDS ${source} ${arg_DEPENDS}
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${target}_bundle_resources DEPENDS ${outputs})
  add_dependencies(${target} ${target}_bundle_resources)
endfunction()

add_subdirectory(${PROJECT_SOURCE_DIR}/mac/cocoa ${PROJECT_BINARY_DIR}/mac/cocoa)
if(KVR8_BUILD_TESTS)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/probes/cocoa ${PROJECT_BINARY_DIR}/tests/probes/cocoa)
endif()
