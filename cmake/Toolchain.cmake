set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Saved rolls and plug-in state keep only a seed and settings, so every build must
# round floats identically: no fused multiply-add, no fast-math, anywhere.
add_compile_options(-ffp-contract=off -fno-fast-math)

option(BLYX_TSAN "Build with ThreadSanitizer (the tests of what crosses threads)" OFF)
if(BLYX_TSAN)
    add_compile_options(-fsanitize=thread -g1)
    add_link_options(-fsanitize=thread)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for the whole build, JUCE included, for the
# fuzz targets and for any test that wants them. Undefined behaviour stops the program, as a
# memory error does, so that no report goes unnoticed. Every object also carries libFuzzer's
# coverage hooks, which cost little and do nothing without the fuzzer; only the fuzz targets
# link the fuzzer itself (cmake/Fuzz.cmake).
option(BLYX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets (clang)" OFF)
if(BLYX_SANITIZE)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "BLYX_SANITIZE needs clang: configure with CC=clang CXX=clang++")
    endif()
    # Undefined behaviour is reported as recoverable so that the few known cases inside JUCE
    # can be suppressed (tests/sanitizers/ubsan.supp); the runs set halt_on_error, so any
    # other case still stops the program.
    add_compile_options(-fsanitize=address,undefined
                        -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -gline-tables-only)
    add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer builds compile all of JUCE under the sanitizer too. Configured as RelWithDebInfo
# they get line tables only, which the sanitizers' reports need, rather than the deliverables'
# -O3 and full debug information, which would triple their build time. The fuzz targets keep
# -O1: unoptimised, JUCE's parsers run their inputs twenty times slower; the few tests of what
# crosses threads do not mind -O0.
if(BLYX_SANITIZE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -DNDEBUG")
elseif(BLYX_TSAN)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O0 -DNDEBUG")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O0 -DNDEBUG")
endif()
