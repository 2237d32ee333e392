file(GLOB BLYX_GENERATOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/generator/*.cpp"
    "${CMAKE_SOURCE_DIR}/source/generator/*.h")

add_library(blyx_generator STATIC ${BLYX_GENERATOR_SOURCES})
target_include_directories(blyx_generator PUBLIC "${CMAKE_SOURCE_DIR}/source")
# JUCE headers only: whoever links the generator also links the compiled modules.
target_include_directories(blyx_generator PUBLIC "${JUCE_MODULES_DIR}")
target_compile_definitions(blyx_generator PUBLIC
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_audio_basics=1)
target_link_libraries(blyx_generator PUBLIC blyx_juce_options)
target_compile_options(blyx_generator PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
