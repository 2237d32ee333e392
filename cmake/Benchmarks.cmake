# Benchmarks measure the Linux build; the Windows cross build has no benchmark library.
if(WIN32)
    return()
endif()

find_package(benchmark REQUIRED)

file(GLOB BLYX_GENERATOR_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/generator/*.cpp")
add_executable(blyx_generator_bench ${BLYX_GENERATOR_BENCH_SOURCES})
target_link_libraries(blyx_generator_bench PRIVATE blyx_generator blyx_juce_base benchmark::benchmark_main)

# The processor and its preview link the instrument's shared code target, as their unit tests do.
file(GLOB BLYX_PROCESSOR_BENCH_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/bench/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/bench/preview/*.cpp")
add_executable(blyx_processor_bench ${BLYX_PROCESSOR_BENCH_SOURCES})
target_link_libraries(blyx_processor_bench PRIVATE BLYX blyx_generator benchmark::benchmark)

# Paint and layout costs of the editor, drawn by JUCE's software renderer into images.
file(GLOB BLYX_EDITOR_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/editor/*.cpp")
add_executable(blyx_editor_bench ${BLYX_EDITOR_BENCH_SOURCES})
target_link_libraries(blyx_editor_bench PRIVATE BLYX blyx_generator benchmark::benchmark)
