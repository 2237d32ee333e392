// rolls.xml is shared by every project and all three deliverables, and other programs (or a
// full disk) may have written it: its bytes are outside data each time a processor starts.

#include "FuzzSupport.h"

#include "generator/Tables.h"
#include "rolls/RollStore.h"

#include <algorithm>

using namespace blyx;
using fuzz::require;

namespace
{
    // The four-iterator std::equal is false when the lengths differ, so a lost or extra roll
    // counts as a difference. The save time is compared on top of Roll's own equality.
    bool sameEntries (const std::vector<Roll>& a, const std::vector<Roll>& b)
    {
        return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Roll& x, const Roll& y)
                           { return x == y && x.saved == y.saved; });
    }

    // Holds for a store straight from its constructor, so the fuzz entry calls it before the first
    // add.
    void checkLoaded (const RollStore& store)
    {
        require (store.saved.size() <= static_cast<size_t> (RollStore::maxSaved), "at most maxSaved rolls load");
        require (!store.readOnly || store.saved.empty(), "a file of a later format loads nothing");
        require (store.history.empty() && store.historyIndex == -1, "loading leaves the history alone");
        for (const auto& r : store.saved)
        {
            // A stored 0, a negative number or anything above 999999 has to be replaced, or its
            // roll dropped, while loading.
            require (r.seed >= 1 && r.seed <= 999999, "a loaded seed is a seed");
            for (float amount : {r.density, r.length, r.slide, r.swing})
                require (fuzz::within (amount, 0.0, 1.0), "a loaded amount lies in 0..1");
            require (r.key >= 0 && r.key <= 11 && r.scale >= 0 && r.scale <= 5, "a loaded key and scale are indices");
            require (r.octave >= 0 && r.octave <= 3 && r.range >= 0 && r.range <= 2 && r.bars >= 0 && r.bars <= 2,
                     "a loaded octave, range and bar count are indices");
            // Looking the id up and turning the index back into text gives the same string only
            // for a known id in its exact spelling. An id that the lookup maps to a fallback or to
            // another spelling fails here.
            require (r.genre.toStdString() == styleId (styleIndexFromId (r.genre.toStdString())), "a loaded genre is a style id");
        }
    }

    // What one store writes, the next store reads back, save times included; a file of a later
    // format is never touched.
    void checkWrittenList (const RollStore& store, const juce::File& file, const juce::MemoryBlock& input)
    {
        // The roll has already been added or removed in memory by now, and the caller requires
        // both to show. Comparing with the fuzz input proves that neither change reached the disk.
        if (store.readOnly)
        {
            juce::MemoryBlock now;
            require (file.loadFileAsData (now) && now == input, "a file of a later format stays byte for byte");
            return;
        }
        // A second store parses the file from scratch, so this also fails if the writer emits a
        // format number that the reader takes for a later one.
        const RollStore reread (file);
        require (!reread.readOnly && sameEntries (reread.saved, store.saved), "a written list reads back identical");
    }

    // Most fields sit at an end of their allowed range, such as seed 999999, key 11 and bars 2, so
    // a bound that is one too tight shows up when the list is read back.
    Roll marker()
    {
        Roll r;
        r.seed = 999999;
        r.density = 0.1f;
        // One third has no finite decimal form, so the reread roll is equal only if enough digits
        // are written.
        r.length = 1.0f / 3.0f;
        r.slide = 0.0f;
        r.swing = 1.0f;
        r.key = 11;
        r.scale = 5;
        r.octave = 3;
        r.range = 0;
        r.bars = 2;
        r.genre = "ukgarage";
        return r;
    }

    // Both subfolders, "seeds" and "run", are deleted recursively, so nothing worth keeping may
    // live here, and fuzz processes running in parallel need separate home directories.
    juce::File scratchFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("rolls-fuzz");
    }

    std::vector<fuzz::Seed> makeSeeds()
    {
        const auto folder = scratchFolder().getChildFile ("seeds");
        folder.deleteRecursively();
        const auto file = folder.getChildFile ("rolls.xml");
        std::vector<fuzz::Seed> seeds;
        {
            // The inner scope ends the store's life before its file is read, so the bytes taken as
            // a seed are final.
            RollStore store (file);
            auto r = marker();
            store.add (r);
            r.seed = 1;
            r.genre = "latin";
            r.density = 0.75f;
            store.add (r);
            r.genre = "techhouse";
            r.key = 0;
            store.add (r);
        }
        juce::MemoryBlock written;
        require (file.loadFileAsData (written), "the written seed file can be read");
        seeds.emplace_back ("written", written);
        folder.deleteRecursively();

        const char* texts[] = {
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BlyxRolls version=\"2\"><Roll seed=\"5\"/></BlyxRolls>\r\n",
            "<blyxrolls><roll/><Other seed=\"3\"/><ROLL seed=\"0\" key=\"15\" density=\"1.7\" genre=\"LATIN\" saved=\"1e300\"/></blyxrolls>",
            "<BlyxRolls version=\"1\"><Roll seed=\"-5\" swing=\"nan\" length=\"-inf\" octave=\"9\" range=\"-1\" bars=\"3\" "
            "genre=\"minimalbass\" saved=\"-1.7e308\"/></BlyxRolls>",
            "<NotRolls/>",
            "",
        };
        // The written file already holds index 0, so the first of these is named "text-1".
        for (const auto* text : texts)
            seeds.emplace_back ("text-" + juce::String (seeds.size()), fuzz::textBlock (text));
        return seeds;
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::writeSeedsWhenAsked (makeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Unreadable files are set aside beside the new one, so each input starts in an empty folder.
    const auto folder = scratchFolder().getChildFile ("run");
    folder.deleteRecursively();
    require (folder.createDirectory().wasOk(), "the scratch folder can be created");
    const auto file = folder.getChildFile ("rolls.xml");
    const juce::MemoryBlock input (data, size);
    // For an empty input JUCE's replaceWithData deletes the file, so that run covers a store whose
    // file does not exist.
    require (file.replaceWithData (data, size), "the input can be written");

    RollStore store (file);
    checkLoaded (store);

    const auto roll = marker();
    // Asked before the add, because the input may already contain the marker; its place in the
    // list is then left open.
    const bool wasSaved = store.contains (roll);
    store.add (roll);
    require (store.contains (roll), "an added roll is saved");
    require (wasSaved || store.saved.front() == roll, "a new roll goes to the front");
    checkWrittenList (store, file, input);

    // The input may list the marker several times, so the check below holds only if the removal
    // takes out all equal rolls.
    store.removeMatching (roll);
    require (!store.contains (roll), "a removed roll is gone");
    checkWrittenList (store, file, input);
    return 0;
}
