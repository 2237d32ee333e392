# Under ThreadSanitizer only the tests of what crosses threads are built, each program from just
# the files it runs: every file compiles at twice its cost under the sanitizer.
add_executable(blyx_tsan_tests
    "${CMAKE_SOURCE_DIR}/tests/processor/TestMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/processor/RealtimeGuard.cpp"
    "${CMAKE_SOURCE_DIR}/tests/processor/RealtimeProcessorTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/processor/OffThreadUpdateRelayTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/editor/EditorThreadsTest.cpp")
target_link_libraries(blyx_tsan_tests PRIVATE BLYX blyx_generator GTest::gtest)

add_executable(blyx_fx_tsan_tests
    "${CMAKE_SOURCE_DIR}/tests/fx/TestMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/processor/RealtimeGuard.cpp"
    "${CMAKE_SOURCE_DIR}/tests/fx/BlyxFxProcessorTest.cpp")
target_link_libraries(blyx_fx_tsan_tests PRIVATE BlyxFx blyx_generator GTest::gtest)

foreach(target blyx_tsan_tests blyx_fx_tsan_tests)
    target_compile_definitions(${target} PRIVATE BLYX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
endforeach()
