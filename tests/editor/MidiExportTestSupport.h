#pragma once

#include "editor/MidiExport.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace blyx::test
{
    // A folder of its own under the temporary folder, private like a runtime folder, removed
    // with all it holds (links are removed, never followed).
    struct ScratchFolder
    {
        ScratchFolder()
            // ctest runs test processes side by side: a name no other process can pick too.
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("blyx-export-test-" + juce::Uuid().toString()))
        {
            folder.createDirectory();
            ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        }
        ~ScratchFolder() { folder.deleteRecursively (false); }

        juce::File folder;
    };

    struct ScopedEnvironment
    {
        ScopedEnvironment (const char* nameToSet, const char* value)
            : name (nameToSet)
        {
            if (const char* old = std::getenv (name))
            {
                previous = old;
                hadValue = true;
            }
            if (value != nullptr)
                ::setenv (name, value, 1);
            else
                ::unsetenv (name);
        }
        ~ScopedEnvironment()
        {
            if (hadValue)
                ::setenv (name, previous.c_str(), 1);
            else
                ::unsetenv (name);
        }

        const char* name;
        std::string previous;
        bool hadValue = false;
    };

    // Every place an export may go, inside a scratch folder, whatever the real user's
    // environment holds: no runtime folder, a temporary folder and a home of its own.
    struct ExportPlaces
    {
        ExportPlaces()
        {
            temp.createDirectory();
            home.createDirectory();
        }

        juce::File temporaryFolder() const { return temp.getChildFile ("BLYX-" + juce::String ((juce::int64)::geteuid())); }
        juce::File cacheFolder() const { return home.getChildFile (".cache/BLYX/exports"); }

        ScratchFolder scratch;
        juce::File temp = scratch.folder.getChildFile ("tmp");
        juce::File home = scratch.folder.getChildFile ("home");
        ScopedEnvironment runtime{"XDG_RUNTIME_DIR", nullptr};
        ScopedEnvironment tmpdir{"TMPDIR", temp.getFullPathName().toRawUTF8()};
        ScopedEnvironment homeDir{"HOME", home.getFullPathName().toRawUTF8()};
        ScopedEnvironment cache{"XDG_CACHE_HOME", nullptr};
    };

    // Puts a clock of the test's own in the exports' place while it lives.
    struct ScopedExportClock
    {
        explicit ScopedExportClock (juce::int64 startMs)
            : previous (exportClock())
            , nowMs (startMs)
        {
            exportClock() = [this]
            { return nowMs; };
        }
        ~ScopedExportClock() { exportClock() = previous; }

        ExportClock previous;
        juce::int64 nowMs;
    };
} // namespace blyx::test
