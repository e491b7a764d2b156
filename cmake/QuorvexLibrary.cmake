# quorvex_library(<subsystem> DEPS <targets...>)
# Builds src/<subsystem>/*.cpp into the static library quorvex_<subsystem>. A folder that
# has no sources yet becomes an interface library so dependants link unchanged.
function(quorvex_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  if(sources)
    add_library(quorvex_${name} STATIC ${sources})
    target_include_directories(quorvex_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvex_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(quorvex_${name} INTERFACE)
    target_include_directories(quorvex_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(quorvex_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# quorvex_test_suite(<folder> DEPS <targets...> [LABELS <labels...>])
# Builds tests/<folder>/*.cpp into one GoogleTest program, registered with CTest.
function(quorvex_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPS} quorvex_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${folder}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${folder} COMMAND ${folder}_tests)
  set_tests_properties(${folder} PROPERTIES
    LABELS "${ARG_LABELS}"
    ENVIRONMENT "QUORVEX_BINARY=$<TARGET_FILE:quorvex>;QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if("rig" IN_LIST ARG_LABELS)
    # Real Sway, PulseAudio and tmux rigs share a system user and a machine: one at a time.
    set_tests_properties(${folder} PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
  else()
    set_tests_properties(${folder} PROPERTIES TIMEOUT 300)
  endif()
endfunction()
