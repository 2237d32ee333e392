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

option(BLYX_TSAN "Build with ThreadSanitizer (real-time safety tests only)" OFF)
if(BLYX_TSAN)
    add_compile_options(-fsanitize=thread -g)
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
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fsanitize=fuzzer-no-link -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()
