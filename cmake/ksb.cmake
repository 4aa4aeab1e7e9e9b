# The subsystem folders under src/, lowest first. A folder includes only itself and those before it.
set(KSB_LAYERS platform core resource graphics media script engine present commands game)

# ksb_layer_include_dir(FOLDER OUT): the include folder for FOLDER's library. It holds links to
# FOLDER and the folders before it only, so an upward include fails to compile in the library's
# own build, inline-only headers too. Where the file system has no links, src/ itself.
function(ksb_layer_include_dir folder out)
  list(FIND KSB_LAYERS ${folder} idx)
  if(idx LESS 0)
    message(FATAL_ERROR "${folder} is not a subsystem folder")
  endif()
  set(dir ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${dir})
  foreach(i RANGE 0 ${idx})
    list(GET KSB_LAYERS ${i} below)
    if(NOT IS_SYMLINK ${dir}/${below})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${below} ${dir}/${below} RESULT rc SYMBOLIC)
      if(NOT rc EQUAL 0)
        set(${out} ${PROJECT_SOURCE_DIR}/src PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

# ksb_library(NAME [PUBLIC deps...] [PRIVATE deps...])
# One static library per subsystem folder, made of every .cpp in it.
function(ksb_library name)
  cmake_parse_arguments(A "" "" "PUBLIC;PRIVATE" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  ksb_layer_include_dir(${folder} include_dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${include_dir})
    target_link_libraries(${name} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_dir})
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
  # Under the sanitizers the test sources (their assertions expand to much code) take 40 % less
  # to build at -O1; the code under test keeps the build type's optimisation.
  if(KSB_SANITIZE AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${exe} PRIVATE -O1)
  endif()
  # A few sweeps (every command with every argument count, each after a reset) take minutes
  # under the sanitizers.
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;KSB_BIN=${PROJECT_BINARY_DIR}" TIMEOUT 900)
endfunction()
