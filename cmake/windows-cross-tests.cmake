# Tests of the Windows cross build, run under Wine.
#
# GoogleTest: Debian's packaged libraries are built for the host, so the cross build
# compiles GoogleTest and GoogleMock from Debian's source package (googletest) with its own
# toolchain. Provides the same targets as find_package(GTest):
# GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main.
set(KVR8_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources used by cross builds")
if(NOT EXISTS ${KVR8_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KVR8_GOOGLETEST_SOURCE_DIR}: "
                      "install the Debian package googletest (scripts/install-win32-deps)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${KVR8_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Third-party code: our warning flags (and -Werror) are not its business.
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()

# Discovering the tests runs each program under Wine: do it when CTest runs, not at every link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# CTest readies the Wine test prefix before anything else.
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
             ${CMAKE_CURRENT_LIST_DIR}/wine-test-prefix.cmake)
