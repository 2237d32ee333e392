# The Windows cross build has made its own GoogleTest by now.
if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

file(GLOB BLYX_GENERATOR_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/generator/*.cpp")

add_executable(blyx_generator_tests ${BLYX_GENERATOR_TEST_SOURCES})
target_link_libraries(blyx_generator_tests PRIVATE blyx_generator blyx_juce_base GTest::gtest_main)
target_compile_definitions(blyx_generator_tests PRIVATE
    BLYX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
gtest_discover_tests(blyx_generator_tests DISCOVERY_TIMEOUT 60)
