# Unit tests of the live-MIDI build link its shared code target directly.
file(GLOB BLYX_FX_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fx/*.cpp")

add_executable(blyx_fx_tests ${BLYX_FX_TEST_SOURCES})
target_link_libraries(blyx_fx_tests PRIVATE BlyxFx blyx_generator GTest::gtest)
gtest_discover_tests(blyx_fx_tests DISCOVERY_TIMEOUT 120)
