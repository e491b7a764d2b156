# SPDX-License-Identifier: MIT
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

# quorvex_test_suite(<folder> DEPS <targets...> [LABELS <labels...>] [NEEDS <programs...>])
# Builds tests/<folder>/*.cpp into one GoogleTest program and registers each of its tests with
# CTest as <folder>.<Suite>.<Test>, so that `ctest -j` spreads a long suite over every core. A
# test that NEEDS outside programs is reported as skipped, with the reason, where one of them is
# missing.
function(quorvex_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;NEEDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${folder}_tests ${sources})
  target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPS} quorvex_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${folder}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  quorvex_batch_test_sources(${folder}_tests)

  # Every test runs through this prefix: the environment the tests read, and for rig suites the
  # check for their programs (which lets the listing of the tests through, so that a build
  # without Sway still lists them and reports them skipped).
  set(launcher env "QUORVEX_BINARY=$<TARGET_FILE:quorvex>" "QUORVEX_CTL_BINARY=$<TARGET_FILE:quorvexctl>"
      "QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_NEEDS)
    list(APPEND launcher /bin/sh ${PROJECT_SOURCE_DIR}/tests/support/requires-programs.sh ${ARG_NEEDS} --)
    set(missing)
    foreach(program ${ARG_NEEDS})
      find_program(QUORVEX_PROGRAM_${program} ${program})
      if(NOT QUORVEX_PROGRAM_${program})
        list(APPEND missing ${program})
      endif()
    endforeach()
    if(missing)
      list(JOIN missing ", " missing)
      message(STATUS "The ${folder} tests will be skipped unless ${missing} can be found when they run")
    endif()
  endif()
  set_target_properties(${folder}_tests PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")

  # Each rig test starts its own Sway, PulseAudio or tmux in a private runtime directory, so
  # rig tests may run side by side, one per core. (Four at once on two cores, four sound presets
  # together made the daemons' parec see an early end of stream: more side by side is not safe.)
  set(properties SKIP_RETURN_CODE 77)
  if("rig" IN_LIST ARG_LABELS)
    list(APPEND properties TIMEOUT 600)
  else()
    list(APPEND properties TIMEOUT 300)
  endif()
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    # gtest_discover_tests splits a list inside its properties apart.
    message(FATAL_ERROR "quorvex_test_suite(${folder}): at most one label")
  elseif(ARG_LABELS)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${folder}_tests
    TEST_PREFIX "${folder}."
    DISCOVERY_MODE PRE_TEST
    # Named by the parameter's name, not by a dump of its value.
    NO_PRETTY_VALUES NO_PRETTY_TYPES
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${properties})
  if("threaded" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY quorvex_threaded_test_programs ${folder}_tests)
  endif()
endfunction()

# quorvex_batch_test_sources(<target>): compiles a test target's files six to a translation unit
# (a unity build). GoogleTest, GoogleMock, fmt and the standard headers take seconds to parse in
# every test file; batched, they are parsed once per six. A file whose helpers share a name with
# another file's opts out with SKIP_UNITY_BUILD_INCLUSION, a whole suite with UNITY_BUILD OFF.
function(quorvex_batch_test_sources target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
endfunction()
