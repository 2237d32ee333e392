#pragma once

#include "processor/Roll.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <vector>

namespace blyx
{
    // The producer's saved rolls, kept in one per-user file that every project and all three
    // deliverables share, and the history of the rolls made since this store was created.
    // Message thread only.
    class RollStore : private juce::Timer
    {
    public:
        static constexpr int maxSaved = 512;
        static constexpr int maxHistory = 64;

        // Reads the file at once.
        explicit RollStore (juce::File fileToUse = defaultRollsFile());

        // Makes one last attempt at changes still waiting to be written.
        ~RollStore() override;

        // "Valdoran/BLYX/rolls.xml" in the user's application-data folder.
        static juce::File defaultRollsFile();

        const juce::File& rollsFile() const noexcept { return file; }

        // Replaces the saved list with the file's; a file of a later format is left alone and
        // makes the store read-only, so saving then works in memory only.
        void load();

        // Saves a copy stamped with the current time at the front of the list, unless an equal
        // roll is saved already.
        void add (const Roll& roll);
        void removeAt (int index);
        void removeMatching (const Roll& roll);
        bool contains (const Roll& roll) const;

        // Changes already shown in `saved` that the file does not hold yet: the lock was taken
        // by another instance, or the write failed. A timer retries them while there are any.
        bool hasUnwrittenChanges() const noexcept { return !unwrittenChanges.empty(); }
        void retryUnwrittenChanges();

        void pushHistory (const Roll& roll);
        void replaceCurrent (const Roll& roll);

        // Store the recipe in force into the entry being left, then move; none at either end.
        std::optional<Roll> back (const Roll& recipeInForce);
        std::optional<Roll> forward (const Roll& recipeInForce);
        bool canGoBack() const noexcept;
        bool canGoForward() const noexcept;

        // For example "C# HARM MINOR".
        static juce::String keyScaleLabel (const Roll& roll);

        // Called after every change of the saved list, including the other instances' changes
        // that re-reading the file brought in.
        std::function<void()> onChange;
        std::vector<Roll> saved;   // newest first, at most maxSaved
        bool readOnly = false;     // the file is of a later format: neither read nor written
        std::vector<Roll> history; // oldest first, at most maxHistory
        int historyIndex = -1;

    private:
        enum class FileState
        {
            missing,
            unreadable,
            rolls,
            laterVersion
        };

        struct FileContents
        {
            FileState state = FileState::missing;
            std::vector<Roll> rolls;
        };

        FileContents readFile() const;
        bool writeFile (const std::vector<Roll>& rolls) const;
        juce::File lockFile() const;
        juce::Array<juce::File> leftoverTemporaryFiles() const;
        void removeLeftoverTemporaryFiles(); // only while holding the lock
        void timerCallback() override;

        // A change of the saved list; returns whether it altered the list it was given.
        using Change = std::function<bool (std::vector<Roll>&)>;

        // The file is shared with other instances, so every change is applied to what is on
        // disk now, under a lock, rather than to the list this store read at start-up.
        void updateSaved (Change change);

        // With the lock held: re-reads the file into `rolls`, applies the unwritten changes and
        // this one, and writes the result; returns whether this change altered the list.
        bool applyToFile (std::vector<Roll>& rolls, Change change);

        // Changes shown in `saved` that could not be written (the lock held elsewhere, a full
        // disk, a file another program holds): replayed onto the file's list at the next write,
        // so that re-reading the file does not take them back.
        std::vector<Change> unwrittenChanges;

        juce::File file;
        bool leftoversRemoved = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollStore)
    };
} // namespace blyx
