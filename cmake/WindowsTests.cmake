# What only the Windows build can show: its folders and its file lock, checked under Wine by
# scripts/windows. The processor's own tests of the rolls file run here as well where they do
# not depend on POSIX; the rest of the unit tests stay with the Linux build.
add_executable(blyx_windows_tests
    "${CMAKE_SOURCE_DIR}/tests/windows/ExportFolderTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/rolls/RollStoreTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/rolls/RollsFileLockTest.cpp"
    "${CMAKE_SOURCE_DIR}/tests/processor/TestMain.cpp")
target_include_directories(blyx_windows_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests/processor")
target_link_libraries(blyx_windows_tests PRIVATE BLYX blyx_generator GTest::gtest)
