# What the MinGW-w64 cross build of the Windows deliverables adds to JUCE's own setup.

# Debian's JUCE has its bundled zlib, libpng and libjpeg removed and links the system ones on
# Linux only; on Windows they come from MinGW's zlib and the prefix scripts/windows-libs builds.
set(BLYX_WINDOWS_PREFIX "" CACHE PATH "Where scripts/windows-libs installed libpng and libjpeg")
if(NOT EXISTS "${BLYX_WINDOWS_PREFIX}/lib/libpng16.a" OR NOT EXISTS "${BLYX_WINDOWS_PREFIX}/lib/libjpeg.a")
    message(FATAL_ERROR "No MinGW libpng and libjpeg in BLYX_WINDOWS_PREFIX='${BLYX_WINDOWS_PREFIX}'; run scripts/windows-libs first")
endif()
find_library(BLYX_MINGW_ZLIB NAMES libz.a REQUIRED)

add_library(blyx_mingw_zlib STATIC IMPORTED)
set_target_properties(blyx_mingw_zlib PROPERTIES IMPORTED_LOCATION "${BLYX_MINGW_ZLIB}")
add_library(blyx_mingw_png STATIC IMPORTED)
set_target_properties(blyx_mingw_png PROPERTIES
    IMPORTED_LOCATION "${BLYX_WINDOWS_PREFIX}/lib/libpng16.a"
    INTERFACE_LINK_LIBRARIES blyx_mingw_zlib)
add_library(blyx_mingw_jpeg STATIC IMPORTED)
set_target_properties(blyx_mingw_jpeg PROPERTIES IMPORTED_LOCATION "${BLYX_WINDOWS_PREFIX}/lib/libjpeg.a")

target_link_libraries(juce_core INTERFACE blyx_mingw_zlib)
# The compatibility folder comes first: its jpeglib.h goes on to libjpeg's own.
target_include_directories(juce_graphics INTERFACE
    "${CMAKE_CURRENT_LIST_DIR}/mingw"
    "${BLYX_WINDOWS_PREFIX}/include")
target_link_libraries(juce_graphics INTERFACE blyx_mingw_png blyx_mingw_jpeg)

# GoogleTest for MinGW, built from the sources Debian's googletest package installs; the
# build machine's libgtest would link but never run.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
