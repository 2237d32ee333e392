# End-to-end runs of the built programs as a producer uses them: a real X11 pointer and
# keyboard (xdotool) on a private Xvfb display, screenshots probed for pixels. Each script
# starts its own display, because a pointer and a keyboard focus are shared by everything on
# one, and ctest runs tests in parallel. Screenshots stay in e2e/<test>/shots for a person.
#
# Debian's interpreter, for Debian's python3-mido: an interpreter earlier on PATH may not
# see the system's packages.
find_program(BLYX_E2E_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(BLYX_E2E_DIR "${CMAKE_SOURCE_DIR}/tests/e2e")

add_test(NAME e2e.StandaloneSession
    COMMAND "${BLYX_E2E_PYTHON}" "${BLYX_E2E_DIR}/standalone_flow.py"
        "$<TARGET_FILE:BLYX_Standalone>"
        "${CMAKE_BINARY_DIR}/e2e/standalone")

add_test(NAME e2e.EditorInHost
    COMMAND "${BLYX_E2E_PYTHON}" "${BLYX_E2E_DIR}/host_flow.py"
        "$<TARGET_FILE:blyx_editor_host>"
        "$<GENEX_EVAL:$<TARGET_PROPERTY:BLYX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "${CMAKE_BINARY_DIR}/e2e/editor-host")

add_test(NAME e2e.FxInPlayingHost
    COMMAND "${BLYX_E2E_PYTHON}" "${BLYX_E2E_DIR}/fx_host_flow.py"
        "$<TARGET_FILE:blyx_editor_host>"
        "$<GENEX_EVAL:$<TARGET_PROPERTY:BlyxFx_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "${CMAKE_BINARY_DIR}/e2e/fx-host")

# Two instances' editors open, one instance deleted: the other editor must still repaint and
# take clicks, for each VST3.
add_test(NAME e2e.EditorOutlivesDeletedSibling
    COMMAND "${BLYX_E2E_PYTHON}" "${BLYX_E2E_DIR}/sibling_editors_flow.py"
        "$<TARGET_FILE:blyx_editor_host>"
        "$<GENEX_EVAL:$<TARGET_PROPERTY:BLYX_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "${CMAKE_BINARY_DIR}/e2e/sibling-editors")

add_test(NAME e2e.FxEditorOutlivesDeletedSibling
    COMMAND "${BLYX_E2E_PYTHON}" "${BLYX_E2E_DIR}/sibling_editors_flow.py"
        "$<TARGET_FILE:blyx_editor_host>"
        "$<GENEX_EVAL:$<TARGET_PROPERTY:BlyxFx_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "${CMAKE_BINARY_DIR}/e2e/fx-sibling-editors")

set_tests_properties(e2e.StandaloneSession e2e.EditorInHost e2e.FxInPlayingHost
    e2e.EditorOutlivesDeletedSibling e2e.FxEditorOutlivesDeletedSibling PROPERTIES
    LABELS e2e
    TIMEOUT 120
    # Keeps the source tree free of compiled copies of the scripts.
    ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
