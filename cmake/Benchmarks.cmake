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

# What an idle window and idle instances cost beside the least a JUCE program can be
# (bench/idle-cost runs them): a bare instrument with an editor of BLYX's size, built as a
# standalone program and as a VST3 like BLYX, and a host that holds N instances of a VST3.
juce_add_plugin(BlyxIdleBare
    PRODUCT_NAME "BLYX Idle Bare"
    COMPANY_NAME "Valdoran"
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Qzrk
    PLUGIN_CODE Qbib
    FORMATS Standalone VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
target_sources(BlyxIdleBare PRIVATE "${CMAKE_SOURCE_DIR}/bench/idle/BareProcessor.cpp")
target_compile_definitions(BlyxIdleBare PUBLIC
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=0
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0)
target_compile_definitions(BlyxIdleBare PRIVATE JUCE_JACK=1)
target_link_libraries(BlyxIdleBare
    PRIVATE juce::juce_audio_utils
    PUBLIC blyx_juce_options juce::juce_recommended_config_flags)

juce_add_console_app(blyx_idle_host PRODUCT_NAME "BLYX Idle Host")
target_sources(blyx_idle_host PRIVATE "${CMAKE_SOURCE_DIR}/bench/idle/IdleHostMain.cpp")
target_link_libraries(blyx_idle_host PRIVATE blyx_host_juce)

# Built only for bench/idle-cost, which asks for them: a second copy of JUCE's modules would add
# minutes to every full build.
set_target_properties(BlyxIdleBare BlyxIdleBare_Standalone BlyxIdleBare_VST3 blyx_idle_host
    PROPERTIES EXCLUDE_FROM_ALL TRUE)
