# Loads the built VST3 bundles through JUCE's own VST3 hosting, as a DAW would. The host
# programs compile their own copy of JUCE, once for both, and link none of the plug-ins' code:
# all they know of them is what the bundles tell a host. Only the generator is linked, to know
# which line to expect.
add_library(blyx_host_juce STATIC)
target_compile_definitions(blyx_host_juce PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_STANDALONE_APPLICATION=1)
target_link_libraries(blyx_host_juce
    PRIVATE juce::juce_audio_processors
    PUBLIC blyx_juce_options juce::juce_recommended_config_flags)
target_compile_definitions(blyx_host_juce INTERFACE
    $<TARGET_PROPERTY:blyx_host_juce,COMPILE_DEFINITIONS>)
target_include_directories(blyx_host_juce INTERFACE
    $<TARGET_PROPERTY:blyx_host_juce,INCLUDE_DIRECTORIES>)

juce_add_console_app(blyx_host_tests PRODUCT_NAME "BLYX Host Tests")

file(GLOB BLYX_HOST_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/host/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/host/*.h")
list(FILTER BLYX_HOST_TEST_SOURCES EXCLUDE REGEX "EditorHostMain\\.cpp$")
# The unsaved-change tests click and drop into the plug-in's window through X events; the
# signal itself is the same code in the Windows build.
if(WIN32)
    list(FILTER BLYX_HOST_TEST_SOURCES EXCLUDE REGEX "UnsavedChangesHostTest\\.cpp$")
endif()
target_sources(blyx_host_tests PRIVATE ${BLYX_HOST_TEST_SOURCES})
target_link_libraries(blyx_host_tests PRIVATE blyx_host_juce blyx_generator GTest::gtest)

# The bundles under test; cases for further bundles add their own --vst3= argument.
add_dependencies(blyx_host_tests BLYX_VST3 BlyxFx_VST3)
set(BLYX_HOST_TEST_BUNDLES
    "--vst3=$<GENEX_EVAL:$<TARGET_PROPERTY:BLYX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
    "--vst3=$<GENEX_EVAL:$<TARGET_PROPERTY:BlyxFx_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

# Loading a plug-in creates its saved-rolls file under HOME: keep it away from the real one.
set(BLYX_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
file(MAKE_DIRECTORY "${BLYX_TEST_HOME}")
gtest_discover_tests(blyx_host_tests
    EXTRA_ARGS ${BLYX_HOST_TEST_BUNDLES}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "HOME=${BLYX_TEST_HOME}")

# A host window for one plug-in's editor, driven by the end-to-end tests with a real pointer,
# and a transport that plays it. Like the host tests it links only the generator.
juce_add_console_app(blyx_editor_host PRODUCT_NAME "BLYX Editor Host")
target_sources(blyx_editor_host PRIVATE
    "${CMAKE_SOURCE_DIR}/tests/host/EditorHostMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/host/XUser.cpp")
target_link_libraries(blyx_editor_host PRIVATE blyx_host_juce blyx_generator)
