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
#                      [RESOURCE_LOCK <lock>] [SOURCES extra...])
# Builds every *.cpp of the calling folder into one GoogleTest program and
# registers its tests with CTest under the given labels.
function(tarvo_add_test_suite name)
  cmake_parse_arguments(ARG "" "LABEL;RESOURCE_LOCK;TIMEOUT" "LABELS;LIBS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} TarvoTestSupport GTest::gmock GTest::gtest_main)
  set(props LABELS "${ARG_LABEL};${ARG_LABELS}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  list(APPEND props TIMEOUT ${ARG_TIMEOUT})
  gtest_discover_tests(${name} PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()
