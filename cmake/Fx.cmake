# BLYX FX: the same processor and editor sources as the instrument, built with BLYX_FX=1,
# plus what only the live-MIDI build has. It makes no sound and sends the line as MIDI.
file(GLOB BLYX_FX_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/fx/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/fx/*.h")

juce_add_plugin(BlyxFx
    PRODUCT_NAME "BLYX FX"
    COMPANY_NAME "Valdoran"
    VERSION 1.3.1
    PLUGIN_MANUFACTURER_CODE Qzrk
    PLUGIN_CODE Qblf
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    IS_MIDI_EFFECT FALSE
    VST3_CATEGORIES Instrument Tools
    COPY_PLUGIN_AFTER_BUILD FALSE)

blyx_configure_plugin_code(BlyxFx)
target_sources(BlyxFx PRIVATE ${BLYX_FX_SOURCES})
target_compile_definitions(BlyxFx PUBLIC BLYX_FX=1)
# Unlike the instrument, BLYX FX keeps JUCE's stand-in parameters for incoming MIDI controllers:
# a VST3 host delivers controllers, pitch bend and aftertouch only through them, and BLYX FX
# passes incoming MIDI through. They are not automatable, so hosts' automation lists stay short.
target_compile_definitions(BlyxFx PUBLIC JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1)
