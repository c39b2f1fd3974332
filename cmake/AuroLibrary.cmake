# auro_library(NAME SOURCES... DEPS ...): a static library of one folder. While
# a folder has no sources yet it is an interface library, so that everything
# that links it still configures.
function(auro_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    if(TARGET auro_check_floors)
      add_dependencies(${name} auro_check_floors)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# auro_test(NAME LIBS...): one test executable from the *_test.cpp files of
# the calling folder, its cases discovered for ctest.
function(auro_test name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "AURO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()
