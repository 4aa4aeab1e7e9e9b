# ksb_library(NAME FOLDER [PUBLIC deps...] [PRIVATE deps...])
# One static library per subsystem folder, made of every .cpp in it.
function(ksb_library name)
  cmake_parse_arguments(A "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_PUBLIC})
  endif()
endfunction()

# ksb_test_folder(FOLDER LIBS...): one test executable per folder of tests.
function(ksb_test_folder folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(exe test_${folder})
  add_executable(${exe} ${srcs})
  target_link_libraries(${exe} PRIVATE ${ARGN} ksb_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE KSB_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data" KSB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # A few sweeps (every command with every argument count, each after a reset) take minutes
  # under the sanitizers.
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;KSB_BIN=${PROJECT_BINARY_DIR}" TIMEOUT 900)
endfunction()
