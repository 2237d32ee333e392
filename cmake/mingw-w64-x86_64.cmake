# Cross-builds the Windows x64 deliverables on Debian with MinGW-w64 (posix threads, so that
# std::thread and std::mutex exist), and serves the image-library builds as well.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BLYX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BLYX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BLYX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BLYX_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BLYX_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BLYX_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers come from the MinGW sysroot and the image-library prefix only; the
# build machine's own would link but never load. Programs (juceaide) are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${BLYX_MINGW_TRIPLE} ${BLYX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake config is architecture-neutral apart from juceaide, which runs on this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The cross search never looks in Debian's multiarch folder, where JUCE's config lives.
if(NOT DEFINED JUCE_DIR)
    file(GLOB _blyx_juce_configs "/usr/lib/*-linux-gnu/cmake/JUCE-*/JUCEConfig.cmake")
    if(_blyx_juce_configs)
        list(GET _blyx_juce_configs 0 _blyx_juce_config)
        get_filename_component(JUCE_DIR "${_blyx_juce_config}" DIRECTORY)
        set(JUCE_DIR "${JUCE_DIR}" CACHE PATH "Debian's JUCE CMake config")
    endif()
endif()

# No MinGW runtime DLL beside the programs or the plug-ins: a host loads a VST3 from its own
# folder, where no libstdc++ or libwinpthread would be found.
set(_blyx_static_runtime "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${_blyx_static_runtime}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_blyx_static_runtime}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_blyx_static_runtime}")

# Nothing built here runs at build time; the tests run under Wine when scripts/windows says so.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
