# Definitions every JUCE translation unit of the project shares. They must be identical
# wherever JUCE headers are seen, or class layouts differ between targets.
add_library(blyx_juce_options INTERFACE)
target_compile_definitions(blyx_juce_options INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    # JUCE's modules define these themselves; code that sees only JUCE headers (the generator,
    # the tests) needs them too, or a Debug build mixes JUCE_DEBUG and fails to link.
    $<$<CONFIG:Debug>:DEBUG=1 _DEBUG=1>)

# The JUCE modules the generator needs (strings, files, MIDI files), compiled once into
# a static library for the generator's own tests and tools. Plug-in targets compile
# their own copy of these modules, so the generator library itself only sees headers.
add_library(blyx_juce_base STATIC)
target_link_libraries(blyx_juce_base
    PRIVATE juce::juce_core juce::juce_audio_basics
    PUBLIC blyx_juce_options juce::juce_recommended_config_flags)
target_compile_definitions(blyx_juce_base INTERFACE
    $<TARGET_PROPERTY:blyx_juce_base,COMPILE_DEFINITIONS>)
target_include_directories(blyx_juce_base INTERFACE
    $<TARGET_PROPERTY:blyx_juce_base,INCLUDE_DIRECTORIES>)
if(NOT WIN32)
    target_link_libraries(blyx_juce_base INTERFACE dl pthread rt)
endif()

# The Windows x64 deliverables are cross-built with MinGW-w64 (scripts/windows).
if(WIN32)
    include("${CMAKE_CURRENT_LIST_DIR}/Windows.cmake")
endif()
