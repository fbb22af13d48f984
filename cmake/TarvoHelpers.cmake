# Adds every sub-folder of DIR that holds a CMakeLists.txt, so that new
# peers and test areas need no edit of a shared list.
function(tarvo_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# tarvo_add_test_suite(NAME LABEL <label> [LABELS more...] LIBS <targets...>
#                      [TEST_LABELS <label> <regex> [<label> <regex>...]]
#                      [RESOURCE_LOCK <lock>] [SOURCES extra...])
# Builds every *.cpp of the calling folder into one GoogleTest program and
# registers its tests with CTest under the given labels. A test whose name
# ("Suite.Test") matches a TEST_LABELS regex also carries that label, for the
# tests of a suite that check code of another area (write a dot as [.]).
# A test carries the labels of every area whose code it checks.
function(tarvo_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK;TIMEOUT" "LABELS;LIBS;SOURCES;TEST_LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} TarvoTestSupport GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 120)
  if(ARG_TIMEOUT)
    set(props TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
  # The labels and the tests' desktop (TarvoTestDesktop.cmake) go on by a
  # script that CTest reads after the discovered test list (${name}_TESTS): a
  # property value holding several items does not survive
  # gtest_discover_tests, which flattens it into the property list and so
  # loses every property after it.
  set(labels ${ARG_LABEL} ${ARG_LABELS})
  set(extra_labels "")
  list(LENGTH ARG_TEST_LABELS pair_items)
  math(EXPR odd "${pair_items} % 2")
  if(odd)
    message(FATAL_ERROR "${name}: TEST_LABELS takes pairs of a label and a regex")
  endif()
  while(ARG_TEST_LABELS)
    list(POP_FRONT ARG_TEST_LABELS extra_label pattern)
    string(APPEND extra_labels
           "  if(test MATCHES \"${pattern}\")\n"
           "    list(APPEND test_labels ${extra_label})\n"
           "  endif()\n")
  endwhile()
  set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${label_script}
       "foreach(test IN LISTS ${name}_TESTS)\n"
       "  set(test_labels ${labels})\n"
       "${extra_labels}"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${test_labels}\"\n"
       "                       ENVIRONMENT_MODIFICATION \"${TARVO_TEST_ENVIRONMENT}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
endfunction()

# tarvo_add_com_module(NAME sources...)
# A component module (.so) that a host loads: it exports exactly the five
# entry points of ComModule.map, resolves every symbol at link time and
# records no library it does not use.
function(tarvo_add_com_module name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE TarvoCom)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,--as-needed
                      -Wl,--version-script=${TARVO_COM_EXPORT_MAP})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${TARVO_COM_EXPORT_MAP})
endfunction()

# tarvo_export_nothing(PROGRAM)
# A program offers the dynamic linker none of the symbols of the archives it
# is linked from (the platform layer among them): a library that defines the
# same symbol binds its own copy, never the program's.
function(tarvo_export_nothing name)
  target_link_options(${name} PRIVATE -Wl,--exclude-libs,ALL)
endfunction()
