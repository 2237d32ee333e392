# Unit tests of the processor, the preview and the saved rolls link the instrument's shared code
# target directly.
file(GLOB BLYX_PROCESSOR_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/preview/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/rolls/*.cpp")

add_executable(blyx_processor_tests ${BLYX_PROCESSOR_TEST_SOURCES})
target_link_libraries(blyx_processor_tests PRIVATE BLYX blyx_generator GTest::gtest)
target_compile_definitions(blyx_processor_tests PRIVATE
    BLYX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")

# Every processor reads the per-user saved-rolls file: keep the tests away from the real one.
set(BLYX_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${BLYX_TEST_HOME}")
gtest_discover_tests(blyx_processor_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${BLYX_TEST_HOME}")
