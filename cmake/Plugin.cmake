# JUCE's VST3 wrapper as every VST3 here compiles it.
include("${CMAKE_CURRENT_LIST_DIR}/Vst3Wrapper.cmake")

# The processor, preview, saved-rolls and editor sources. BLYX FX compiles this same list with
# its own settings.
file(GLOB BLYX_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/processor/*.h"
    "${CMAKE_SOURCE_DIR}/source/preview/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/preview/*.h"
    "${CMAKE_SOURCE_DIR}/source/rolls/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/rolls/*.h"
    "${CMAKE_SOURCE_DIR}/source/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/editor/*.h")

# Links what every plug-in code target needs: the generator, the embedded resources and
# the JUCE modules of the processor, the preview and the editor.
function(blyx_configure_plugin_code target)
    target_sources(${target} PRIVATE ${BLYX_PLUGIN_SOURCES})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/source")
    target_compile_definitions(${target} PUBLIC
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=0)
    if(TARGET blyx_resources)
        target_link_libraries(${target} PRIVATE blyx_resources)
    endif()
    target_link_libraries(${target}
        PRIVATE
            blyx_generator
            juce::juce_audio_utils
            juce::juce_dsp
        PUBLIC
            blyx_juce_options
            juce::juce_recommended_config_flags)
endfunction()

juce_add_plugin(BLYX
    PRODUCT_NAME "BLYX"
    COMPANY_NAME "Valdoran"
    VERSION 1.3.1
    PLUGIN_MANUFACTURER_CODE Qzrk
    PLUGIN_CODE Qblx
    FORMATS Standalone VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument Tools
    COPY_PLUGIN_AFTER_BUILD FALSE)

blyx_configure_plugin_code(BLYX)
# The instrument ignores incoming MIDI, so JUCE's 2080 stand-in parameters for MIDI
# controllers would only bury the fifteen real ones in a host's list.
target_compile_definitions(BLYX PUBLIC JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0)
# JACK lets the standalone program play through a server that paces it in real time (the
# end-to-end tests run one with a dummy driver). JUCE opens libjack at run time, so the
# program still starts where JACK is not installed.
target_compile_definitions(BLYX PRIVATE JUCE_JACK=1)
