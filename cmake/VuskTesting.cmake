# GoogleTest programs, each test of which CTest runs on its own.
find_package(GTest REQUIRED)
include(GoogleTest)

# Tests that dial the fixed port 127.0.0.1:9472 take this lock.
set(VUSK_PORT_LOCK "port_9472")

# vusk_add_gtest(<name> SOURCES <file>... [LIBS <library>...]
#                [DEFINES <definition>...] [PORT_LOCK]
#                [PROPERTIES <property> <value>...])
#
# Builds the test program <name> from SOURCES, linked to LIBS and to
# GoogleTest's main, and registers each of its tests with CTest under the
# test's own GoogleTest name. DEFINES are compile definitions of the
# program alone. PORT_LOCK: the tests dial 127.0.0.1:9472, so they take the
# lock ${VUSK_PORT_LOCK} and never run beside another test that does.
# PROPERTIES are set on each of its tests, as set_tests_properties takes
# them.
function(vusk_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PORT_LOCK" "" "SOURCES;LIBS;DEFINES;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES OR NOT arg_SOURCES)
    message(FATAL_ERROR "vusk_add_gtest(${name}): expected SOURCES <file>... [LIBS ...] "
                        "[DEFINES ...] [PORT_LOCK] [PROPERTIES ...], got: ${ARGN}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  if(arg_DEFINES)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
  endif()
  set(properties ${arg_PROPERTIES})
  if(arg_PORT_LOCK)
    list(APPEND properties RESOURCE_LOCK ${VUSK_PORT_LOCK})
  endif()
  if(properties)
    list(PREPEND properties PROPERTIES)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
