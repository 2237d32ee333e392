#pragma once

#include <juce_core/juce_core.h>

// The Win32 calls for what JUCE does not offer (one handle checked and read, a lock on an open
// file, a semaphore the audio thread may post), without windows.h's min and max macros that
// break std::min and std::max, and without the parts of it nothing here uses.
#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
