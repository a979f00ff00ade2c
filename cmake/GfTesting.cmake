find_package(GTest REQUIRED)
include(GoogleTest)

set(GF_TEST_TIMEOUT_unit 60)
set(GF_TEST_TIMEOUT_servers 120)
set(GF_TEST_TIMEOUT_gui 120)

# One factor stretches every deadline on a busy machine: each test's
# timeout here and, through GF_TEST_TIME_SCALE in its environment, every
# wait inside it (tests/support/TestTime.h). scripts/run-tests sets it from
# the load per core before the tests run.
set(GF_TEST_TIME_SCALE "1" CACHE STRING "Factor (1 to 10, one decimal) on every test deadline")
if(NOT GF_TEST_TIME_SCALE MATCHES "^([1-9]|10)(\\.[0-9])?$")
  message(FATAL_ERROR "GF_TEST_TIME_SCALE must be a number from 1 to 10 with at most one decimal")
endif()
string(REGEX REPLACE "^([0-9]+)\\.?([0-9]?)$" "\\1;\\2" _gf_scale_parts "${GF_TEST_TIME_SCALE}")
list(GET _gf_scale_parts 0 _gf_scale_whole)
list(GET _gf_scale_parts 1 _gf_scale_tenth)
if(_gf_scale_tenth STREQUAL "")
  set(_gf_scale_tenth 0)
endif()
math(EXPR GF_TEST_TIME_SCALE_TENTHS "${_gf_scale_whole} * 10 + ${_gf_scale_tenth}")

# gf_scaled_timeout(OUT SECONDS): SECONDS stretched by GF_TEST_TIME_SCALE,
# for tests added with add_test directly.
function(gf_scaled_timeout out seconds)
  math(EXPR scaled "(${seconds} * ${GF_TEST_TIME_SCALE_TENTHS} + 9) / 10")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

find_program(GF_ENV_PROGRAM env REQUIRED)
find_program(GF_XVFB Xvfb)
find_program(GF_DBUS_RUN_SESSION dbus-run-session)
set(GF_WITH_DISPLAY ${PROJECT_SOURCE_DIR}/tests/support/with-display)
# GLib's log lines: "Gtk-CRITICAL **: ...", "** (prog:1): WARNING **: ...".
set(GF_GUI_FAIL_REGEX "(CRITICAL|WARNING) \\*\\*")

# Test sources start from gf_test_main's precompiled gmock and gtest. Its
# flags must stay those of every suite: a mismatch is an invalid header,
# which -Winvalid-pch (with -Werror) turns into a failed build, never into
# a silently slower one.
function(gf_reuse_test_pch name)
  target_precompile_headers(${name} REUSE_FROM gf_test_main)
endfunction()

# gf_add_test_suite(NAME LABEL unit|servers|gui SOURCES ... [LIBS ...]
#                   [TIMEOUT seconds] [ENVIRONMENT ...] [AT_BRIDGE] [SERIAL] [RIG])
# AT_BRIDGE: gui tests whose windows are read through AT-SPI.
# RIG: gui tests that also talk to the loopback rig's servers (servers tests
# always do): they run before the rig's cleanup stops it.
# SERIAL: gui suites that run alone until they are shown to hold beside
# others (the two that also use the rig, and the editor round trip); every
# other suite waits for the signs it needs with scaled deadlines and runs in
# parallel, however busy the machine.
# One executable per area in <build>/bin, every test discovered before it
# runs, one label and a timeout each.
function(gf_add_test_suite name)
  cmake_parse_arguments(ARG "AT_BRIDGE;SERIAL;RIG" "LABEL;TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "gf_add_test_suite(${name}): LABEL is required (unit, servers or gui)")
  endif()
  if(NOT ARG_LABEL MATCHES "^(unit|servers|gui)$")
    message(FATAL_ERROR "gf_add_test_suite(${name}): unknown LABEL '${ARG_LABEL}'")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "gf_add_test_suite(${name}): SOURCES is required")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${GF_TEST_TIMEOUT_${ARG_LABEL}})
  endif()
  gf_scaled_timeout(ARG_TIMEOUT ${ARG_TIMEOUT})

  add_executable(${name} ${ARG_SOURCES})
  gf_own_target(${name})
  gf_reuse_test_pch(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  if(ARG_LABEL STREQUAL "gui")
    target_link_libraries(${name} PRIVATE gf_test_main_gtk)
  else()
    target_link_libraries(${name} PRIVATE gf_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    GF_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    GF_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    GF_SHARE_DIR="${GF_SHARE_DIR}")
  add_dependencies(${name} gf_stage_resources)

  # The environment goes in through /usr/bin/env as the test's launcher: a
  # list-valued ENVIRONMENT property does not survive test discovery, and
  # this way discovery runs in the same environment as the tests.
  set(launcher ${GF_ENV_PROGRAM} ${GF_SANITIZER_ENV} GF_TEST_TIME_SCALE=${GF_TEST_TIME_SCALE}
      ${ARG_ENVIRONMENT})
  set(props LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABEL STREQUAL "servers" OR ARG_RIG)
    list(APPEND props FIXTURES_REQUIRED rig)
  endif()
  if(ARG_LABEL STREQUAL "gui")
    if(NOT GF_XVFB OR NOT GF_DBUS_RUN_SESSION)
      message(FATAL_ERROR "gui tests need Xvfb and dbus-run-session (scripts/install-deps test)")
    endif()
    # Each test gets its own display and session bus, so they run in parallel.
    if(NOT ARG_AT_BRIDGE)
      list(APPEND launcher NO_AT_BRIDGE=1)
    endif()
    list(APPEND launcher GF_CHILD_STDERR_TO_TEST=1 GDK_BACKEND=x11 ${GF_WITH_DISPLAY})
    # A critical or a warning from GTK, GLib or ATK (in the test or in any
    # program it ran, whose errors ChildProcess hands on) fails the test.
    list(APPEND props FAIL_REGULAR_EXPRESSION "${GF_GUI_FAIL_REGEX}")
    # A gui test keeps about a core busy (its display, bus, application and
    # web process) where the others mostly wait: it takes two of ctest's
    # slots, so that a run of two slots per core gives it a core of its own.
    list(APPEND props PROCESSORS 2)
  endif()
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")

  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# gf_add_test_helper(NAME SOURCES ... [LIBS ...])
# Support sources that several suites share, compiled once into a static
# library instead of once per suite. Its sources' folders become include
# folders of every suite that links it.
function(gf_add_test_helper name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  gf_own_target(${name})
  gf_reuse_test_pch(${name})
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    target_include_directories(${name} PUBLIC ${dir})
  endforeach()
  target_link_libraries(${name} PUBLIC gf_test_support GTest::gmock gf::wxbase ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    GF_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    GF_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    GF_SHARE_DIR="${GF_SHARE_DIR}")
endfunction()
