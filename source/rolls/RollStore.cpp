#include "rolls/RollStore.h"

#include "rolls/RollsFileLock.h"
#include "generator/StateText.h"

#include "generator/BoundedFileRead.h"
#include "generator/Tables.h"
#include "generator/TextNumbers.h"

#include <algorithm>

namespace blyx
{
    namespace
    {
        constexpr const char* rootTag = "BlyxRolls";
        constexpr const char* rollTag = "Roll";
        constexpr int formatVersion = 1;
        constexpr const char* journalRootTag = "BlyxRollsJournal";
        constexpr const char* addTag = "Add";
        constexpr const char* removeTag = "Remove";
        constexpr const char* removeEqualTag = "RemoveEqual";
        constexpr int journalVersion = 1;

        // A written roll takes 200 to 300 bytes, so the 512 the store keeps come to 150 KB at most.
        // Four megabytes leave room for hand edits and whitespace many times over, and refuse
        // at once a pipe, a device or a runaway file that would otherwise be read into memory.
        constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

        // Ops per journal file, which keeps each one far inside the same bound.
        constexpr size_t maxEditsPerJournal = 2048;
        constexpr int maxSeed = 999999;

        // Saving waits this long for another instance to finish its own write. Past it the
        // change is kept and written later, so the window never stalls behind another instance
        // and nothing is ever written without the lock.
        constexpr int lockWaitMs = 50;

        // The last attempt, as the store closes, waits out an ordinary write of another instance
        // several times over without holding the window's close noticeably; past it the changes
        // go to a journal rather than being dropped.
        constexpr int closingLockWaitMs = 250;
        constexpr int retryIntervalMs = 500;

        // A write that fails rather than waits (a full disk, a file another program holds) can
        // keep the message thread busy for a while, so retries of it thin out.
        constexpr int longestRetryIntervalMs = 30000;

        // A writer holds the lock for as long as its temporary file exists, so under the lock
        // any such file is a leftover of a writer that was killed. The age rule also spares the
        // temporary file of an older build, which does not take this lock, while it writes.
        const juce::RelativeTime leftoverAge = juce::RelativeTime::minutes (1);

        int intAttribute (const juce::XmlElement& element, const char* name, int fallback)
        {
            if (! element.hasAttribute (name))
                return fallback;
            return parseIntSaturating (element.getStringAttribute (name).toStdString());
        }

        float amountAttribute (const juce::XmlElement& element, const char* name, float fallback)
        {
            if (! element.hasAttribute (name))
                return fallback;
            const float value = parseFloatOr (element.getStringAttribute (name).toStdString(), fallback);
            return std::clamp (value, 0.0f, 1.0f);
        }

        juce::int64 timeAttribute (const juce::XmlElement& element, const char* name)
        {
            // Clamped first: converting a double beyond the 64-bit range is undefined.
            constexpr double limit = 9.0e18;
            const double ms = parseDoubleOr (element.getStringAttribute (name).toStdString(), 0.0);
            return static_cast<juce::int64> (std::clamp (ms, -limit, limit));
        }

        Roll rollFromXml (const juce::XmlElement& element)
        {
            Roll roll;
            roll.seed = std::clamp (intAttribute (element, "seed", roll.seed), 1, maxSeed);
            roll.density = amountAttribute (element, "density", roll.density);
            roll.length = amountAttribute (element, "length", roll.length);
            roll.slide = amountAttribute (element, "slide", roll.slide);
            roll.swing = amountAttribute (element, "swing", roll.swing);
            roll.key = std::clamp (intAttribute (element, "key", roll.key), 0, 11);
            roll.scale = std::clamp (intAttribute (element, "scale", roll.scale), 0, numScales - 1);
            roll.octave = std::clamp (intAttribute (element, "octave", roll.octave), 0, 3);
            roll.range = std::clamp (intAttribute (element, "range", roll.range), 0, 2);
            roll.bars = std::clamp (intAttribute (element, "bars", roll.bars), 0, 2);
            const auto genre = element.getStringAttribute ("genre", roll.genre).toStdString();
            roll.genre = styleId (styleIndexFromId (genre));
            roll.saved = timeAttribute (element, "saved");
            return roll;
        }

        void addRollElement (juce::XmlElement& root, const Roll& roll, const char* tag = rollTag)
        {
            auto* element = root.createNewChildElement (tag);
            element->setAttribute ("seed", roll.seed);
            element->setAttribute ("density", static_cast<double> (roll.density));
            element->setAttribute ("length", static_cast<double> (roll.length));
            element->setAttribute ("slide", static_cast<double> (roll.slide));
            element->setAttribute ("swing", static_cast<double> (roll.swing));
            element->setAttribute ("key", roll.key);
            element->setAttribute ("scale", roll.scale);
            element->setAttribute ("octave", roll.octave);
            element->setAttribute ("range", roll.range);
            element->setAttribute ("bars", roll.bars);
            element->setAttribute ("genre", roll.genre);
            element->setAttribute ("saved", static_cast<double> (roll.saved));
        }

        bool containsEqual (const std::vector<Roll>& rolls, const Roll& roll)
        {
            return std::find (rolls.begin(), rolls.end(), roll) != rolls.end();
        }

        bool sameEntries (const std::vector<Roll>& a, const std::vector<Roll>& b)
        {
            return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Roll& x, const Roll& y)
                               { return x == y && x.saved == y.saved; });
        }

        // A file we cannot read may still hold a producer's rolls (written by hand, or cut short by
        // a full disk), so it is kept beside the new one instead of being overwritten. Only an
        // empty plain file is not worth keeping; a pipe, a link or a folder is moved as it is, its
        // target untouched.
        bool setAside (const juce::File& file, bool evenIfEmpty)
        {
            if (! evenIfEmpty && file.getSize() == 0)
                return true;
            const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable-"
                                                    + juce::String (juce::Time::currentTimeMillis()));
            return file.moveFileTo (aside.getNonexistentSibling (false));
        }

        // Reads the whole file through one descriptor, if it is a plain file within the bound,
        // then parses it; JUCE's parser overruns on broken UTF-8, loops on some malformed tags
        // and recurses per level, so only text it reads safely reaches it.
        std::unique_ptr<juce::XmlElement> readXml (const juce::File& file, FileReadStatus& status)
        {
            auto read = readBoundedRegularFile (file, 0, maxFileBytes);
            status = read.status;
            if (status != FileReadStatus::ok)
                return nullptr;
            if (! isShallowXmlText ({static_cast<const char*> (read.data.getData()), read.data.getSize()}))
                return nullptr;
            return juce::parseXML (read.data.toString());
        }

        bool isJournalName (const juce::String& name, const juce::String& prefix)
        {
            const auto rest = name.substring (prefix.length());
            return name.startsWith (prefix) && rest.isNotEmpty() && rest.containsOnly ("0123456789abcdef-");
        }
    } // namespace

    RollStore::RollStore (juce::File fileToUse)
        : file (std::move (fileToUse))
    {
        load();

        // A later version owns the folder; and the common case, no journals and no leftovers,
        // takes no lock.
        if (readOnly)
        {
            leftoversRemoved = true;
        }
        else if (! journalFiles().isEmpty())
        {
            // Folds the journals into the file now, so that they do not wait for a save; the
            // lock taken for it clears the leftovers too.
            updateSaved (std::nullopt, lockWaitMs);
        }
        else if (leftoverTemporaryFiles().isEmpty())
        {
            leftoversRemoved = true;
        }
        else
        {
            const RollsFileLock lock (lockFile(), lockWaitMs);
            if (lock.isHeld())
                removeLeftoverTemporaryFiles();
        }
    }

    RollStore::~RollStore()
    {
        // A save made just before the window closed, while another instance held the lock, is
        // still the producer's save. Whoever set onChange may be gone by now.
        onChange = nullptr;
        if (! readOnly && ! unwrittenChanges.empty())
        {
            updateSaved (std::nullopt, closingLockWaitMs);
            if (! readOnly && ! unwrittenChanges.empty())
                writeJournal();
        }
        stopTimer(); // the attempt restarts it when it fails
    }

    juce::File RollStore::defaultRollsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Valdoran")
            .getChildFile ("BLYX")
            .getChildFile ("rolls.xml");
    }

    void RollStore::load()
    {
        saved.clear();
        readOnly = false;

        auto contents = readFile();
        unreadableFileFound = contents.state == FileState::unreadable;
        if (contents.state == FileState::laterVersion)
        {
            readOnly = true;
            return;
        }
        if (contents.state == FileState::rolls)
            saved = std::move (contents.rolls);

        // Shown at once even when another instance holds the lock; written at the next locked write.
        replayJournals (saved, false);
    }

    RollStore::FileContents RollStore::readFile() const
    {
        // The file is outside input like a project's state, and anything may stand at its name.
        FileContents contents;
        auto status = FileReadStatus::unreadable;
        const auto root = readXml (file, status);
        if (status == FileReadStatus::missing)
            return contents;

        if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        {
            contents.state = FileState::unreadable;
            contents.keepEvenIfEmpty = status != FileReadStatus::ok;
            return contents;
        }

        if (intAttribute (*root, "version", formatVersion) > formatVersion)
        {
            contents.state = FileState::laterVersion;
            return contents;
        }

        contents.state = FileState::rolls;
        for (auto* element : root->getChildIterator())
        {
            if (! element->getTagName().equalsIgnoreCase (rollTag))
                continue;
            contents.rolls.push_back (rollFromXml (*element));
            if (contents.rolls.size() >= static_cast<size_t> (maxSaved))
                break;
        }
        return contents;
    }

    bool RollStore::writeFile (const std::vector<Roll>& rolls) const
    {
        juce::XmlElement root (rootTag);
        root.setAttribute ("version", formatVersion);
        for (const auto& roll : rolls)
            addRollElement (root, roll);

        juce::MemoryOutputStream document;
        root.writeTo (document);

        // Written beside the file and moved over it only once complete. JUCE's own writeTo (File)
        // does not notice a short write, which a full disk gives, and would replace the
        // producer's list with a truncated one; so what reached the disk is checked first.
        const juce::TemporaryFile temporary (file);
        bool complete = false;
        {
            juce::FileOutputStream out (temporary.getFile());
            complete = out.openedOk() && out.write (document.getData(), document.getDataSize());
            out.flush();
            complete = complete && out.getStatus().wasOk();
        }
        complete = complete && temporary.getFile().getSize() == static_cast<juce::int64> (document.getDataSize());

        // Without this a crash soon after the rename can leave an empty rolls file: the rename
        // may reach the disk before the data does.
        complete = complete && flushFileToDisk (temporary.getFile());
        return complete && temporary.overwriteTargetFileWithTemporary();
    }

    juce::File RollStore::lockFile() const
    {
        return file.getSiblingFile (file.getFileName() + ".lock");
    }

    juce::Array<juce::File> RollStore::leftoverTemporaryFiles() const
    {
        // Only juce::TemporaryFile's names for this file: its base name, "_temp", a hexadecimal
        // number, perhaps a counter, and its extension.
        const auto prefix = file.getFileNameWithoutExtension() + "_temp";
        const auto suffix = file.getFileExtension();
        const auto cutoff = juce::Time::getCurrentTime() - leftoverAge;

        juce::Array<juce::File> leftovers;
        for (const auto& candidate : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*" + suffix))
        {
            const auto name = candidate.getFileName();
            const auto number = name.substring (prefix.length(), name.length() - suffix.length());
            if (name.startsWith (prefix) && name.endsWith (suffix) && number.isNotEmpty() && number.containsOnly ("0123456789abcdef_") && candidate.getLastModificationTime() < cutoff)
                leftovers.add (candidate);
        }

        // A journal's temporary file outlives only a writer killed before its rename; the age
        // rule spares one being written, without the lock, right now.
        const auto journalPrefix = file.getFileName() + ".journal-";
        for (const auto& candidate : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, journalPrefix + "*.tmp"))
        {
            const auto name = candidate.getFileName();
            if (isJournalName (name.dropLastCharacters (4), journalPrefix) && candidate.getLastModificationTime() < cutoff)
                leftovers.add (candidate);
        }
        return leftovers;
    }

    void RollStore::removeLeftoverTemporaryFiles()
    {
        for (const auto& leftover : leftoverTemporaryFiles())
            leftover.deleteFile();
        leftoversRemoved = true;
    }

    void RollStore::timerCallback()
    {
        retryUnwrittenChanges();
        if (isTimerRunning())
            startTimer (std::min (getTimerInterval() * 2, longestRetryIntervalMs));
    }

    void RollStore::retryUnwrittenChanges()
    {
        if (readOnly || unwrittenChanges.empty())
            return;
        updateSaved (std::nullopt, lockWaitMs);
    }

    void RollStore::updateSaved (std::optional<Edit> change, int lockWaitMilliseconds)
    {
        auto rolls = saved;
        bool changed = false;

        if (readOnly)
        {
            changed = change.has_value() && change->applyTo (rolls);
        }
        else
        {
            // Also creates the folder for the first save, so that the lock file has a place.
            file.getParentDirectory().createDirectory();
            const RollsFileLock lock (lockFile(), lockWaitMilliseconds);
            if (lock.isHeld())
            {
                if (!leftoversRemoved)
                    removeLeftoverTemporaryFiles();
                changed = applyToFile (rolls, change);
            }
            else if (change.has_value())
            {
                // Another instance is writing, or the lock cannot be had at all. Writing without
                // it could undo that instance's change, so this one waits for the retry.
                changed = change->applyTo (rolls);
                if (changed)
                    unwrittenChanges.push_back (*change);
            }
        }

        if (unwrittenChanges.empty() || readOnly)
            stopTimer();
        else if (!isTimerRunning())
            startTimer (retryIntervalMs);

        // Re-reading may have brought in other instances' changes even when this one did nothing.
        const bool listChanged = changed || ! sameEntries (rolls, saved);
        saved = std::move (rolls);
        if (listChanged && onChange != nullptr)
            onChange();
    }

    bool RollStore::applyToFile (std::vector<Roll>& rolls, const std::optional<Edit>& change)
    {
        auto contents = readFile();
        if (contents.state == FileState::laterVersion)
            readOnly = true; // a newer build has taken the file over since it was read
        else if (contents.state == FileState::rolls)
            rolls = std::move (contents.rolls);

        // Journals hold changes older than this store's unwritten ones: those of stores that
        // closed while the lock was held elsewhere. A later build's file is not ours to merge into.
        juce::Array<juce::File> replayed;
        if (! readOnly)
            replayed = replayJournals (rolls, true);

        // Replayed changes are already in `saved`; on the file's list they act again, and
        // a list that holds them already is left as it is.
        for (const auto& earlier : unwrittenChanges)
            earlier.applyTo (rolls);
        const bool changed = change.has_value() && change->applyTo (rolls);

        bool written = false;
        if ((changed || ! unwrittenChanges.empty() || ! replayed.isEmpty()) && ! readOnly && (contents.state != FileState::unreadable || setAside (file, contents.keepEvenIfEmpty)))
            written = writeFile (rolls);

        // Removed only once the file holds them; until then a journal is replayed again, which
        // changes nothing that it changed already.
        if (written)
            for (const auto& journal : replayed)
                journal.deleteFile();

        if (written || readOnly)
            unwrittenChanges.clear();
        else if (changed)
            unwrittenChanges.push_back (*change);
        return changed;
    }

    bool RollStore::Edit::applyTo (std::vector<Roll>& rolls) const
    {
        switch (kind)
        {
            case Kind::add:
                if (containsEqual (rolls, roll))
                    return false;
                rolls.insert (rolls.begin(), roll);
                if (rolls.size() > static_cast<size_t> (maxSaved))
                    rolls.erase (rolls.begin() + maxSaved, rolls.end());
                return true;

            case Kind::remove:
            {
                const auto found = std::find_if (rolls.begin(), rolls.end(), [this] (const Roll& r)
                                                 { return r == roll && r.saved == roll.saved; });
                if (found == rolls.end())
                    return false;
                rolls.erase (found);
                return true;
            }

            case Kind::removeEqual:
            {
                const auto kept = std::remove (rolls.begin(), rolls.end(), roll);
                if (kept == rolls.end())
                    return false;
                rolls.erase (kept, rolls.end());
                return true;
            }
        }
        return false;
    }

    juce::Array<juce::File> RollStore::journalFiles() const
    {
        const auto prefix = file.getFileName() + ".journal-";
        juce::Array<juce::File> journals;
        for (const auto& candidate : file.getParentDirectory().findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, prefix + "*"))
            if (isJournalName (candidate.getFileName(), prefix))
                journals.add (candidate);

        // Names begin with the zero-padded time of writing, so their order is the order of the
        // stores that closed.
        std::sort (journals.begin(), journals.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName() < b.getFileName(); });
        return journals;
    }

    juce::Array<juce::File> RollStore::replayJournals (std::vector<Roll>& rolls, bool setAsideUnreadable) const
    {
        juce::Array<juce::File> replayed;
        for (const auto& journal : journalFiles())
        {
            auto status = FileReadStatus::unreadable;
            const auto root = readXml (journal, status);
            if (status == FileReadStatus::missing)
                continue; // replayed by another store meanwhile

            if (root == nullptr || ! root->getTagName().equalsIgnoreCase (journalRootTag))
            {
                if (setAsideUnreadable)
                    setAside (journal, true);
                continue;
            }

            // A later build's journal: it knows changes this build does not, and waits for it.
            if (intAttribute (*root, "version", journalVersion) > journalVersion)
                continue;

            for (auto* element : root->getChildIterator())
            {
                Edit edit;
                if (element->getTagName().equalsIgnoreCase (addTag))
                    edit.kind = Edit::Kind::add;
                else if (element->getTagName().equalsIgnoreCase (removeTag))
                    edit.kind = Edit::Kind::remove;
                else if (element->getTagName().equalsIgnoreCase (removeEqualTag))
                    edit.kind = Edit::Kind::removeEqual;
                else
                    continue;
                edit.roll = rollFromXml (*element);
                edit.applyTo (rolls);
            }
            replayed.add (journal);
        }
        return replayed;
    }

    bool RollStore::writeJournal() const
    {
        // Unique among every store that closes at once: the time orders journals, the random
        // part tells apart two stores of the same millisecond.
        juce::Random random;
        const auto base = file.getFileName() + ".journal-" + juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 16) + "-" + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16) + "-";

        bool allWritten = true;
        for (size_t first = 0, part = 0; first < unwrittenChanges.size(); first += maxEditsPerJournal, ++part)
        {
            juce::XmlElement root (journalRootTag);
            root.setAttribute ("version", journalVersion);
            const auto last = std::min (unwrittenChanges.size(), first + maxEditsPerJournal);
            for (auto i = first; i < last; ++i)
            {
                const auto& edit = unwrittenChanges[i];
                const char* tag = edit.kind == Edit::Kind::add ? addTag : (edit.kind == Edit::Kind::remove ? removeTag : removeEqualTag);
                addRollElement (root, edit.roll, tag);
            }
            juce::MemoryOutputStream document;
            root.writeTo (document);

            const auto journal = file.getSiblingFile (base + juce::String (static_cast<int> (part)).paddedLeft ('0', 4));
            const auto temporary = journal.getSiblingFile (journal.getFileName() + ".tmp");
            allWritten = writePrivateFileAtomically (temporary, journal, document.getData(), document.getDataSize()) && allWritten;
        }
        return allWritten;
    }

    void RollStore::add (const Roll& roll)
    {
        if (contains (roll))
            return;

        Edit edit{Edit::Kind::add, roll};
        edit.roll.saved = juce::Time::currentTimeMillis();
        updateSaved (edit, lockWaitMs);
    }

    void RollStore::removeAt (int index)
    {
        if (index < 0 || index >= static_cast<int> (saved.size()))
            return;

        // The index is a row of the list as this store last saw it; on disk the roll may have
        // moved, so it is found again by its content and save time.
        updateSaved (Edit{Edit::Kind::remove, saved[static_cast<size_t> (index)]}, lockWaitMs);
    }

    void RollStore::removeMatching (const Roll& roll)
    {
        updateSaved (Edit{Edit::Kind::removeEqual, roll}, lockWaitMs);
    }

    bool RollStore::contains (const Roll& roll) const
    {
        return containsEqual (saved, roll);
    }

    void RollStore::pushHistory (const Roll& roll)
    {
        if (historyIndex >= 0 && historyIndex < static_cast<int> (history.size()) - 1)
            history.erase (history.begin() + historyIndex + 1, history.end());

        history.push_back (roll);
        if (history.size() > static_cast<size_t> (maxHistory))
            history.erase (history.begin(), history.end() - maxHistory);

        historyIndex = static_cast<int> (history.size()) - 1;
    }

    void RollStore::replaceCurrent (const Roll& roll)
    {
        if (historyIndex >= 0 && historyIndex < static_cast<int> (history.size()))
            history[static_cast<size_t> (historyIndex)] = roll;
    }

    std::optional<Roll> RollStore::back (const Roll& recipeInForce)
    {
        if (! canGoBack() || historyIndex >= static_cast<int> (history.size()))
            return std::nullopt;

        replaceCurrent (recipeInForce);
        --historyIndex;
        return history[static_cast<size_t> (historyIndex)];
    }

    std::optional<Roll> RollStore::forward (const Roll& recipeInForce)
    {
        if (! canGoForward())
            return std::nullopt;

        replaceCurrent (recipeInForce);
        ++historyIndex;
        return history[static_cast<size_t> (historyIndex)];
    }

    bool RollStore::canGoBack() const noexcept
    {
        return historyIndex > 0;
    }

    bool RollStore::canGoForward() const noexcept
    {
        return historyIndex >= 0 && historyIndex < static_cast<int> (history.size()) - 1;
    }

    juce::String RollStore::keyScaleLabel (const Roll& roll)
    {
        const int key = ((roll.key % 12) + 12) % 12;
        return juce::String (keyName (key)) + " " + juce::String (scaleName (roll.scale)).toUpperCase();
    }
} // namespace blyx
