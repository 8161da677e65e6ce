# kv_library(NAME DIR [DEPS ...]): one static library per source folder, made of
# every .cpp in that folder. A folder with no sources yet becomes an interface
# library so that dependants can already name it.
function(kv_library name dir)
  cmake_parse_arguments(KV "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${KV_DEPS} PRIVATE ${KV_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${KV_DEPS})
  endif()
endfunction()

# kv_test(NAME DIR DEPS ...): one GoogleTest binary per test folder; every
# TEST becomes its own CTest case so the suite runs in parallel. Cases are
# named Suite.Test (/Name for parameterised ones) without printed parameter
# values, so names stay the same from build to build.
function(kv_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} kv_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ENVIRONMENT
                       "SDL_AUDIODRIVER=dummy;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/tsan.supp")
endfunction()

# kv_embed_resource(TARGET TYPE ID FILE): the file becomes the program's
# resource of that type and integer id (see LoadResourceData). The generated
# source joins TARGET itself, so the registration is always linked in.
function(kv_embed_resource target type id file)
  get_filename_component(base ${file} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resource_${type}_${id}_${base}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DTYPE=${type} -DID=${id}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
