# Every test runs on a desktop of the tests' own, whatever desktop the suites
# are started from: no display, no desktop session, no session bus, Qt on its
# offscreen platform, and xdg-open (and xdg-email through it) handing every
# web and mail address to the tests' stand-in browser, which notes it in
# test-desktop/opened.log (or in the log of its own that a test names in
# TARVO_TEST_BROWSER_LOG, to read only what it opened) and shows nothing. A
# test that needs a display starts an Xvfb of its own; a link it opens there
# still reaches only the stand-in. Tests are declared with tarvo_add_test (plain commands) or
# tarvo_add_test_suite (GoogleTest programs); tarvo_check_test_desktop fails
# the configuration on a test declared otherwise.
set(TARVO_TEST_DESKTOP ${CMAKE_BINARY_DIR}/test-desktop)
file(WRITE ${TARVO_TEST_DESKTOP}/bin/tarvo-test-browser
     "#!/bin/sh\n# The tests' stand-in browser: notes the address, shows nothing.\n"
     "printf '%s\\n' \"$1\" >>\"\${TARVO_TEST_BROWSER_LOG:-${TARVO_TEST_DESKTOP}/opened.log}\"\n")
file(CHMOD ${TARVO_TEST_DESKTOP}/bin/tarvo-test-browser
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(WRITE ${TARVO_TEST_DESKTOP}/data/applications/tarvo-test-browser.desktop
     "[Desktop Entry]\nType=Application\nName=Tarvo test browser\nExec=tarvo-test-browser %u\nNoDisplay=true\n")
file(WRITE ${TARVO_TEST_DESKTOP}/config/mimeapps.list
     "[Default Applications]\n"
     "x-scheme-handler/http=tarvo-test-browser.desktop\n"
     "x-scheme-handler/https=tarvo-test-browser.desktop\n"
     "x-scheme-handler/mailto=tarvo-test-browser.desktop\n")

set(TARVO_TEST_ENVIRONMENT
    # xdg-open takes the desktop's own opener (gio, kde-open, ...) when it
    # detects a desktop, and asks the session bus whether GNOME runs.
    DISPLAY=unset: WAYLAND_DISPLAY=unset: XDG_SESSION_TYPE=unset: XDG_CURRENT_DESKTOP=unset:
    XDG_SESSION_DESKTOP=unset: DESKTOP_SESSION=unset: DESKTOP=unset: XDG_MENU_PREFIX=unset:
    KDE_FULL_SESSION=unset: KDE_SESSION_VERSION=unset: GNOME_DESKTOP_SESSION_ID=unset:
    MATE_DESKTOP_SESSION_ID=unset: LXQT_SESSION_CONFIG=unset:
    "DBUS_SESSION_BUS_ADDRESS=set:unix:path=${TARVO_TEST_DESKTOP}/no-bus"
    QT_QPA_PLATFORM=set:offscreen
    # With a display xdg-open asks XDG_CONFIG_HOME for the handler first;
    # without one it takes BROWSER.
    "XDG_CONFIG_HOME=set:${TARVO_TEST_DESKTOP}/config" "XDG_DATA_HOME=set:${TARVO_TEST_DESKTOP}/data"
    BROWSER=set:tarvo-test-browser "PATH=path_list_append:${TARVO_TEST_DESKTOP}/bin")

# tarvo_add_test(NAME name COMMAND ...): add_test on the tests' desktop.
function(tarvo_add_test)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  add_test(${ARGN})
  set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT_MODIFICATION "${TARVO_TEST_ENVIRONMENT}")
  set_property(GLOBAL APPEND PROPERTY TARVO_DESKTOP_TESTS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_NAME}")
endfunction()

# Fails on a test of DIR or its sub-folders declared with a bare add_test.
function(tarvo_check_test_desktop dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  get_property(declared GLOBAL PROPERTY TARVO_DESKTOP_TESTS)
  foreach(test IN LISTS tests)
    if(NOT "${dir}/${test}" IN_LIST declared)
      message(FATAL_ERROR "test ${test} (${dir}) would run on the desktop of whoever starts it: declare it with tarvo_add_test")
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    tarvo_check_test_desktop(${folder})
  endforeach()
endfunction()
