# Unit tests of the editor's widgets link the instrument's shared code target directly. They
# paint into images without a window, but JUCE's desktop wants a display, so discovery waits
# for ctest, which scripts/test runs under Xvfb.
file(GLOB BLYX_EDITOR_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/editor/*.cpp")

add_executable(blyx_editor_tests ${BLYX_EDITOR_TEST_SOURCES})
target_link_libraries(blyx_editor_tests PRIVATE BLYX blyx_generator GTest::gtest)
if(TARGET blyx_resources)
    target_link_libraries(blyx_editor_tests PRIVATE blyx_resources)
endif()
target_compile_definitions(blyx_editor_tests PRIVATE
    BLYX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")

set(BLYX_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${BLYX_TEST_HOME}")
gtest_discover_tests(blyx_editor_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${BLYX_TEST_HOME}")
