#pragma once

#include "rolls/Roll.h"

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

        // Makes one last attempt at changes still waiting to be written; what it cannot write
        // goes to a journal beside the file, which the next store that holds the lock applies.
        ~RollStore() override;

        // "Valdoran/BLYX/rolls.xml" in the user's application-data folder.
        static juce::File defaultRollsFile();

        const juce::File& rollsFile() const noexcept { return file; }

        // Replaces the saved list with the file's and the journals' changes; a file of a later
        // format is left alone and makes the store read-only, so saving then works in memory only.
        void load();

        // The file was there but could not be read (damaged, not a plain file, too large): the
        // list starts empty and the file is set aside, never deleted, before the first write.
        bool fileWasUnreadable() const noexcept { return unreadableFileFound; }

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
            bool keepEvenIfEmpty = false; // not a plain file: setting it aside must not drop it
            std::vector<Roll> rolls;
        };

        // A change of the saved list, kept as data so that one the closing store could not
        // write can wait in a journal for the next store.
        struct Edit
        {
            enum class Kind
            {
                add,         // at the front unless an equal roll is there; the oldest go past the cap
                remove,      // the roll with this content and save time
                removeEqual, // every roll equal to this one
            };

            Kind kind = Kind::add;
            Roll roll;

            // Returns whether it altered the list it was given.
            bool applyTo (std::vector<Roll>& rolls) const;
        };

        FileContents readFile() const;
        bool writeFile (const std::vector<Roll>& rolls) const;
        juce::File lockFile() const;
        juce::Array<juce::File> leftoverTemporaryFiles() const;
        void removeLeftoverTemporaryFiles(); // only while holding the lock
        void timerCallback() override;

        // Journals of stores that closed with changes they could not write, oldest first.
        juce::Array<juce::File> journalFiles() const;

        // Applies every readable journal to `rolls` in order and returns those applied; with
        // `setAsideUnreadable` (only while holding the lock) a journal that cannot be read is
        // renamed out of the way.
        juce::Array<juce::File> replayJournals (std::vector<Roll>& rolls, bool setAsideUnreadable) const;

        // Writes the unwritten changes to a new journal of this store's own.
        bool writeJournal() const;

        // The file is shared with other instances, so every change is applied to what is on
        // disk now, under a lock, rather than to the list this store read at start-up. Without
        // a change it only brings in what other instances and journals hold.
        void updateSaved (std::optional<Edit> change, int lockWaitMilliseconds);

        // With the lock held: re-reads the file into `rolls`, replays the journals, applies the
        // unwritten changes and this one, and writes the result; returns whether this change
        // altered the list.
        bool applyToFile (std::vector<Roll>& rolls, const std::optional<Edit>& change);

        // Changes shown in `saved` that could not be written (the lock held elsewhere, a full
        // disk, a file another program holds): replayed onto the file's list at the next write,
        // so that re-reading the file does not take them back.
        std::vector<Edit> unwrittenChanges;

        juce::File file;
        bool leftoversRemoved = false;
        bool unreadableFileFound = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RollStore)
    };
} // namespace blyx
