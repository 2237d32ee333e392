find_package(benchmark REQUIRED)

file(GLOB BLYX_GENERATOR_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/generator/*.cpp")
add_executable(blyx_generator_bench ${BLYX_GENERATOR_BENCH_SOURCES})
target_link_libraries(blyx_generator_bench PRIVATE blyx_generator blyx_juce_base benchmark::benchmark_main)

# The preview's block rendering, timed against the real-time length of each block.
if(TARGET BLYX)
    add_executable(blyx_preview_bench "${CMAKE_SOURCE_DIR}/bench/processor/PreviewBench.cpp")
    target_link_libraries(blyx_preview_bench PRIVATE BLYX blyx_generator benchmark::benchmark_main)
endif()
