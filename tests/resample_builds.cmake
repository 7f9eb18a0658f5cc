# The resampler's hot loops are compiled for several instruction sets and one is chosen when the
# program starts, so resample_test checks only the one this processor picks. Here each build is
# also compiled on its own, for exactly its instruction set, into a copy of resample_test that
# skips itself on a processor without those instructions: every build is held to the same bits.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  foreach(build "baseline;x86-64" "avx2;x86-64-v3" "avx512;x86-64-v4")
    list(GET build 0 name)
    list(GET build 1 arch)
    add_library(resample_${name} OBJECT scan/resample.cpp)
    target_include_directories(resample_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(resample_${name} PRIVATE ${QUENVO_WARNINGS} -march=${arch})
    target_compile_definitions(resample_${name} PRIVATE QUENVO_ONE_VECTOR_BUILD)
    add_executable(resample_${name}_test tests/resample_test.cpp $<TARGET_OBJECTS:resample_${name}>)
    target_include_directories(resample_${name}_test PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_options(resample_${name}_test PRIVATE ${QUENVO_WARNINGS})
    target_compile_definitions(resample_${name}_test PRIVATE QUENVO_REQUIRED_CPU="${arch}")
    target_link_libraries(resample_${name}_test PRIVATE GTest::gtest GTest::gtest_main)
    gtest_discover_tests(resample_${name}_test DISCOVERY_TIMEOUT 60 TEST_PREFIX "${name}.")
  endforeach()
endif()
