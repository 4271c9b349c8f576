# One library per source folder: every .cpp of the folder is in it, so adding a
# file needs no edit here.
function(velomar_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.S)
  if(_src)
    add_library(vm_${name} STATIC ${_src})
    target_include_directories(vm_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vm_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(vm_${name} INTERFACE)
    target_include_directories(vm_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vm_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest program per test folder, every .cpp of the folder in it.
function(velomar_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VELOMAR_BIN_DIR=${PROJECT_BINARY_DIR}/src")
endfunction()
