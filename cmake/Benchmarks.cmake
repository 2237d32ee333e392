find_package(benchmark REQUIRED)

add_executable(blyx_bench "${CMAKE_SOURCE_DIR}/bench/GeneratorBench.cpp")
target_link_libraries(blyx_bench PRIVATE blyx_generator blyx_juce_base benchmark::benchmark_main)
