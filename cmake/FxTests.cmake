# Unit tests of the live-MIDI build link its shared code target directly; the processor tests'
# guard counts what the audio callback allocates and locks.
file(GLOB BLYX_FX_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fx/*.cpp")
list(APPEND BLYX_FX_TEST_SOURCES "${CMAKE_SOURCE_DIR}/tests/processor/RealtimeGuard.cpp")

add_executable(blyx_fx_tests ${BLYX_FX_TEST_SOURCES})
target_link_libraries(blyx_fx_tests PRIVATE BlyxFx blyx_generator GTest::gtest)

# Every processor reads the per-user saved-rolls file: keep the tests away from the real one.
set(BLYX_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${BLYX_TEST_HOME}")
gtest_discover_tests(blyx_fx_tests
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${BLYX_TEST_HOME}")
