# libFuzzer targets for every place where outside bytes enter, in the sanitizer build only.
# scripts/fuzz builds the blyx_fuzz target and runs each for a bounded time.
set(BLYX_FUZZ_DIR "${CMAKE_SOURCE_DIR}/tests/fuzz")

function(blyx_add_fuzz_target name)
    add_executable(${name} ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${name} PRIVATE "${BLYX_FUZZ_DIR}")
    set_property(GLOBAL APPEND PROPERTY BLYX_FUZZ_TARGETS ${name})
endfunction()

# Plug-in state, once per build: each links its shared code target, as the unit tests do.
blyx_add_fuzz_target(blyx_fuzz_state "${BLYX_FUZZ_DIR}/PluginStateFuzz.cpp")
target_link_libraries(blyx_fuzz_state PRIVATE BLYX blyx_generator)
blyx_add_fuzz_target(blyx_fuzz_fx_state "${BLYX_FUZZ_DIR}/PluginStateFuzz.cpp")
target_link_libraries(blyx_fuzz_fx_state PRIVATE BlyxFx blyx_generator)

# The parsers that need only the generator and JUCE's core modules start in milliseconds.
blyx_add_fuzz_target(blyx_fuzz_midi "${BLYX_FUZZ_DIR}/MidiFileFuzz.cpp")
blyx_add_fuzz_target(blyx_fuzz_source "${BLYX_FUZZ_DIR}/SourceTextFuzz.cpp")
blyx_add_fuzz_target(blyx_fuzz_pins "${BLYX_FUZZ_DIR}/PinsTextFuzz.cpp")
foreach(target blyx_fuzz_midi blyx_fuzz_source blyx_fuzz_pins)
    target_link_libraries(${target} PRIVATE blyx_generator blyx_juce_base)
endforeach()

# The roll store takes whatever its own sources are from the instrument's shared code target.
blyx_add_fuzz_target(blyx_fuzz_rolls "${BLYX_FUZZ_DIR}/RollsFileFuzz.cpp")
target_link_libraries(blyx_fuzz_rolls PRIVATE BLYX blyx_generator)

get_property(BLYX_FUZZ_TARGETS GLOBAL PROPERTY BLYX_FUZZ_TARGETS)
add_custom_target(blyx_fuzz DEPENDS ${BLYX_FUZZ_TARGETS})

# JUCE's own sources keep AddressSanitizer, which guards every buffer our code hands to them,
# but not the undefined-behaviour checks and coverage hooks, which would double their build for
# findings in code that is not ours; the fuzzers steer by our own parsers' coverage.
file(GLOB BLYX_JUCE_MODULE_SOURCES "${JUCE_MODULES_DIR}/*/juce_*.cpp")
set_source_files_properties(${BLYX_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=undefined,fuzzer-no-link")
