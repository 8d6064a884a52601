# ambrel_add_test(<name> SOURCES <files...> LIBS <targets...> [NEEDS session-bus|keyring|x11|x11-keyring])
# Every test runs with a pinned environment: no display (an offscreen screen
# of 1600×1000, so windows open at their own sizes), a fixed locale and zone,
# the Chinese interface (texts are their own keys), and private HOME/XDG
# folders so nothing on the machine leaks in.
# Paths are Ambrel's own, taken here: inside the functions below the current
# list file is the caller's, and the top folder may be another project's.
set(AMBREL_TEST_ROOT "${PROJECT_BINARY_DIR}/test-home")
set(AMBREL_TEST_SUPPORT_DIR "${PROJECT_SOURCE_DIR}/tests")
set(AMBREL_SESSION_BUS_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-with-session-bus.sh")
set(AMBREL_X_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-with-x.sh")
set(AMBREL_LEAK_SUPPRESSIONS "${CMAKE_CURRENT_LIST_DIR}/lsan-suppressions.txt")
set(AMBREL_SHARE_RUNNER "${CMAKE_CURRENT_LIST_DIR}/run-share.sh")

# The tests that run longest (30 s and more under the sanitizers), started
# first in a parallel run so that it does not end waiting on one of them (CTest
# learns the times after a first run; a fresh build such as CI's has only this
# list), and given more time: on a loaded machine the window-placement test's
# sixteen child programs took 250 s.
set(AMBREL_LONG_TESTS
  app_app_AmbrelStartAndSignals app_support_WindowPlacement app_views_detail_ListRowsHeard
  app_app_AmbrelQuitInFlight app_app_AmbrelKeyboard persistence_repository_datafile
  app_app_AmbrelAccessibility app_stores_AmbrelStoreReload app_app_AmbrelNoticesHeard
  persistence_repository_settling app_stores_AmbrelStoreReminders
  persistence_repository_repositorywrites)
# The two that ended every parallel run, some 690 s each on a loaded machine
# while the rest had long finished, run as several tests side by side (by
# function and data row): program, number of shares.
set(AMBREL_SHARED_TESTS
  app_app_AmbrelStartAndSignals 4
  app_views_detail_ListRowsHeard 4)

function(ambrel_add_test name)
  cmake_parse_arguments(ARG "" "DATA_DIR;NEEDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_DATA_DIR)
    set(ARG_DATA_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${AMBREL_TEST_SUPPORT_DIR})
  target_compile_definitions(${name} PRIVATE AMBREL_TEST_DATA_DIR="${ARG_DATA_DIR}")
  # Tests that talk to D-Bus get a private session bus (and, for the keychain,
  # an unlocked gnome-keyring on it); tests of the real program get an X screen.
  if(ARG_NEEDS STREQUAL "keyring")
    set(runner ${AMBREL_SESSION_BUS_RUNNER} --keyring)
  elseif(ARG_NEEDS STREQUAL "session-bus")
    set(runner ${AMBREL_SESSION_BUS_RUNNER})
  elseif(ARG_NEEDS STREQUAL "x11-keyring")
    set(runner ${AMBREL_X_RUNNER} ${AMBREL_SESSION_BUS_RUNNER} --keyring)
  elseif(ARG_NEEDS STREQUAL "x11")
    set(runner ${AMBREL_X_RUNNER} ${AMBREL_SESSION_BUS_RUNNER})
  else()
    set(runner "")
  endif()
  # A program in AMBREL_SHARED_TESTS runs as that many tests side by side,
  # each with a share of its cases and a home of its own.
  list(FIND AMBREL_SHARED_TESTS ${name} shared_at)
  if(shared_at EQUAL -1)
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}>)
  else()
    math(EXPR shares_at "${shared_at} + 1")
    list(GET AMBREL_SHARED_TESTS ${shares_at} shares)
    set(tests "")
    foreach(share RANGE 1 ${shares})
      list(APPEND tests ${name}_${share}of${shares})
      add_test(NAME ${name}_${share}of${shares} COMMAND ${runner} ${AMBREL_SHARE_RUNNER} ${share}/${shares} $<TARGET_FILE:${name}>)
    endforeach()
  endif()
  foreach(test ${tests})
    set(home "${AMBREL_TEST_ROOT}/${test}")
    file(MAKE_DIRECTORY "${home}/config" "${home}/data" "${home}/cache" "${home}/state" "${home}/runtime")
    file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set_tests_properties(${test} PROPERTIES
      TIMEOUT 300
      ENVIRONMENT_MODIFICATION "LANGUAGE=unset:;CODEX_HOME=unset:;DISPLAY=unset:;WAYLAND_DISPLAY=unset:;DBUS_SESSION_BUS_ADDRESS=unset:"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${AMBREL_TEST_SUPPORT_DIR}/offscreen-screen.json;AMBREL_LANGUAGE=zh-Hans;LC_ALL=C.UTF-8;LANG=C.UTF-8;TZ=UTC;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_STATE_HOME=${home}/state;XDG_RUNTIME_DIR=${home}/runtime;ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${AMBREL_LEAK_SUPPRESSIONS}:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    if(name IN_LIST AMBREL_LONG_TESTS)
      # QtTest stops a single function after 300 s on its own: a loaded machine
      # needs the same room per function as the whole test is given.
      set_tests_properties(${test} PROPERTIES COST 1000 TIMEOUT 900)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=900000")
    endif()
  endforeach()
endfunction()

# Every tst_<name>.cpp under `dir` becomes one test executable named
# <prefix>_<area>_<name>, linked with `libs`; its data folder is the folder of
# the source, so fixtures sit next to the test that uses them. A source that
# holds the line `// test-needs: session-bus` (or `keyring`, `x11`, `x11-keyring`) runs
# with that environment.
function(ambrel_add_tests_in dir prefix)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/tst_*.cpp")
  string(TOUPPER "TEST_${prefix}" pch_set)
  ambrel_add_test_precompiled_headers(${prefix}_tests_pch ${pch_set} ${ARGN})
  foreach(src ${sources})
    get_filename_component(base "${src}" NAME_WE)
    get_filename_component(folder "${src}" DIRECTORY)
    file(RELATIVE_PATH area "${dir}" "${folder}")
    string(REPLACE "/" "_" area "${area}")
    string(REGEX REPLACE "^tst_" "" base "${base}")
    if(area)
      set(name "${prefix}_${area}_${base}")
    else()
      set(name "${prefix}_${base}")
    endif()
    file(STRINGS "${src}" needs_line REGEX "^// test-needs: " LIMIT_COUNT 1)
    string(REGEX REPLACE "^// test-needs: *" "" needs "${needs_line}")
    string(STRIP "${needs}" needs)
    ambrel_add_test(${name} SOURCES "${src}" LIBS ${ARGN} DATA_DIR "${folder}" NEEDS "${needs}")
    ambrel_reuse_precompiled_headers(${name} ${prefix}_tests_pch)
  endforeach()
endfunction()
