/*
 * Checks how a store reads, edits and writes its rolls file, and how it steps through its history
 * of recipes. The file tests put a document in a temporary folder, open a store on it, edit, and
 * compare the store's list with the seeds that JUCE's parser finds on disk. Where a lock is held
 * elsewhere, a closing store leaves its edits in a journal beside the file, and a later store
 * applies them. The last tests put pipes, links, folders and oversized files where the store
 * expects its own, and check that they are moved aside intact.
 */
#include "rolls/RollStore.h"
#include "rolls/RollsFileLock.h"

#include "../processor/ProcessorTestSupport.h"
#include "RollFixtures.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

using namespace blyx;

namespace
{
    using test::rollWithSeed;
    using test::seedsInFile;
    using test::seedsOf;

    // Passing an empty rootAttributes gives a root without a version, which is a case of its own
    // in the version test.
    juce::String rollsDocument (const juce::String& rollElements, const juce::String& rootAttributes = "version=\"1\"")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BlyxRolls " + rootAttributes + ">" + rollElements + "</BlyxRolls>\n";
    }

    // Covers firstSeed up to firstSeed + count - 1, so (5, 2) gives rolls 5 and 6. The save time
    // equals the seed, so that no two rolls share one and a roll written back with another's time
    // would differ.
    juce::String rollElements (int firstSeed, int count)
    {
        juce::String text;
        for (int seed = firstSeed; seed < firstSeed + count; ++seed)
            text << "<Roll seed=\"" << seed << "\" saved=\"" << seed << "\"/>";
        return text;
    }

    // Roll's own equality leaves out the save time, so a round trip is compared field by field
    // here. The floats are compared exactly: a value that comes back one step off after being
    // written as text is a failure.
    void expectSameRoll (const Roll& actual, const Roll& expected)
    {
        EXPECT_EQ (actual.seed, expected.seed);
        EXPECT_EQ (actual.density, expected.density);
        EXPECT_EQ (actual.length, expected.length);
        EXPECT_EQ (actual.slide, expected.slide);
        EXPECT_EQ (actual.swing, expected.swing);
        EXPECT_EQ (actual.key, expected.key);
        EXPECT_EQ (actual.scale, expected.scale);
        EXPECT_EQ (actual.octave, expected.octave);
        EXPECT_EQ (actual.range, expected.range);
        EXPECT_EQ (actual.bars, expected.bars);
        EXPECT_EQ (actual.genre, expected.genre);
        EXPECT_EQ (actual.saved, expected.saved);
    }

    // Gives each test a folder of its own. The folders between it and the rolls file are not made
    // here, so a test that writes nothing first also covers a store that has to create them.
    class RollStoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = test::uniqueTemporaryFolder ("blyx-rolls-test");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            file = folder.getChildFile ("Valdoran").getChildFile ("BLYX").getChildFile ("rolls.xml");
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        // replaceWithText writes line breaks as "\r\n" by default, so a test that later checks the
        // file is untouched compares it with what loadFileAsString returned, not with the text
        // passed in.
        void writeRollsFile (const juce::String& text)
        {
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        juce::File lockFile() const { return file.getSiblingFile ("rolls.xml.lock"); }

        // Folders count as well as files, because a folder found in place of the rolls file is set
        // aside under a matching name and has to be found again.
        juce::Array<juce::File> besideTheFile (const juce::String& pattern) const
        {
            return file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, pattern);
        }

        // A store that makes `edits` and closes while another writer holds the lock.
        void closeLockedOut (const std::function<void (RollStore&)>& edits)
        {
            // The lock file sits beside the rolls file, so their folder has to exist before the
            // lock can be taken.
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            // Declared before the store, so it is destroyed after it: the store's destructor still
            // finds the lock taken and has to leave its changes in a journal. With the two lines
            // swapped the lock would be free by then, and the callers that count one journal would
            // fail.
            const RollsFileLock otherWriter (lockFile(), 0);
            ASSERT_TRUE (otherWriter.isHeld());
            RollStore store (file);
            edits (store);
            // Shows that the edits really are pending when the store closes; without this a caller
            // could pass having tested an ordinary write.
            ASSERT_TRUE (store.hasUnwrittenChanges());
        }

        juce::File folder;
        juce::File file;
    };

    // Both ends are included, unlike rollElements, which takes a count: (1, 512) gives 512 seeds.
    std::vector<int> seedRange (int first, int last)
    {
        std::vector<int> seeds;
        for (int seed = first; seed <= last; ++seed)
            seeds.push_back (seed);
        return seeds;
    }
} // namespace

// Changes one field of a default roll at a time. Equality decides whether a recipe counts as saved
// already, so a field left out of the comparison would make two different recipes one.
TEST (Roll, EqualityIgnoresOnlyTheSaveTime)
{
    struct Case
    {
        const char* name;
        // For the unequal cases the new value must differ from the field's default; if a default
        // changes to match one of them, that case compares two equal rolls and fails.
        std::function<void (Roll&)> change;
        bool equal;
    };
    const Case cases[] = {
        { "same", [] (Roll&) {}, true },
        { "saved", [] (Roll& r) { r.saved = 1234; }, true },
        { "seed", [] (Roll& r) { r.seed = 2; }, false },
        { "density", [] (Roll& r) { r.density = std::nextafter (0.5f, 1.0f); }, false },
        { "length", [] (Roll& r) { r.length = 0.4f; }, false },
        { "slide", [] (Roll& r) { r.slide = 0.0f; }, false },
        { "swing", [] (Roll& r) { r.swing = 0.5f; }, false },
        { "key", [] (Roll& r) { r.key = 3; }, false },
        { "scale", [] (Roll& r) { r.scale = 1; }, false },
        { "octave", [] (Roll& r) { r.octave = 2; }, false },
        { "range", [] (Roll& r) { r.range = 0; }, false },
        { "bars", [] (Roll& r) { r.bars = 2; }, false },
        { "genre case", [] (Roll& r) { r.genre = "TechHouse"; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Roll changed;
        c.change (changed);
        EXPECT_EQ (changed == Roll(), c.equal);
        // Compared the other way round as well, so that equality cannot depend on which roll
        // stands on the left.
        EXPECT_EQ (Roll() == changed, c.equal);
    }

    // NaN differs from itself, so a roll holding one is not equal even to itself. This settles
    // that the floats are compared as numbers: a comparison of their bytes would call the two
    // equal.
    Roll notANumber;
    notANumber.density = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (notANumber == notANumber);
}

// The key wraps around the twelve notes in both directions: 13 becomes 1 (C#), 24 becomes 0 (C),
// and -1 and -13 both become 11 (B). In C++ -13 % 12 is -1, so a bare remainder would not do as an
// index for negative keys. The scale numbers 0 to 5 are each covered once or more, which ties
// their order to the names.
TEST (RollStore, KeyScaleLabel)
{
    struct Case
    {
        int key;
        int scale;
        const char* expected;
    };
    const Case cases[] = {
        { 1, 3, "C# HARM MINOR" },
        { 0, 0, "C MINOR" },
        { 11, 5, "B MAJOR" },
        { -1, 4, "B PENTATONIC" },
        { 13, 2, "C# DORIAN" },
        { -13, 1, "B PHRYGIAN" },
        { 24, 0, "C MINOR" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        Roll roll;
        roll.key = c.key;
        roll.scale = c.scale;
        EXPECT_EQ (RollStore::keyScaleLabel (roll), c.expected);
    }
}

TEST (RollStore, DefaultFileIsInTheUsersApplicationDataFolder)
{
#if JUCE_WINDOWS
    // %APPDATA% cannot be moved for one test, so there the real file is only named, never written.
    const juce::File appData (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
    ASSERT_TRUE (appData.isDirectory());
    EXPECT_EQ (RollStore::defaultRollsFile(), appData.getChildFile ("Valdoran").getChildFile ("BLYX").getChildFile ("rolls.xml"));
#else
    // Never the real home folder: HOME points into a temporary folder for this test.
    const auto home = test::uniqueTemporaryFolder ("blyx-home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const char* previous = std::getenv ("HOME");
    // Copied before HOME is changed, because the pointer from getenv may no longer hold the old
    // value after setenv.
    const std::string previousHome = previous != nullptr ? previous : "";
    // Has to come before the first call that works out the default path, or the test would read
    // and write the real home folder.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const auto expected = home.getChildFile (".config/Valdoran/BLYX/rolls.xml");
    EXPECT_EQ (RollStore::defaultRollsFile(), expected);
    {
        // Built without a path, so it has to choose the default file by itself. The inner block
        // closes it while HOME still points to the temporary folder, so anything it writes on
        // closing lands there too.
        RollStore store;
        EXPECT_EQ (store.rollsFile(), expected);
        store.add (rollWithSeed (42));
    }
    EXPECT_EQ (seedsInFile (expected), std::vector<int> { 42 });

    // A HOME that was not set is removed again, not left as an empty string, since later tests in
    // this process would see the difference.
    if (previous != nullptr)
        setenv ("HOME", previousHome.c_str(), 1);
    else
        unsetenv ("HOME");
    home.deleteRecursively();
#endif
}

// A missing file is the normal first start, not an unreadable one, and opening the store does not
// create it. An empty history has index -1, so neither direction can be stepped in.
TEST_F (RollStoreTest, MissingFileGivesAnEmptyStore)
{
    RollStore store (file);
    EXPECT_TRUE (store.saved.empty());
    EXPECT_FALSE (store.readOnly);
    EXPECT_TRUE (store.history.empty());
    EXPECT_EQ (store.historyIndex, -1);
    EXPECT_FALSE (store.canGoBack());
    EXPECT_FALSE (store.canGoForward());
    EXPECT_FALSE (store.fileWasUnreadable());
    EXPECT_FALSE (file.exists());
}

// Numbers outside a field's range are moved to the nearest end, while an unknown genre gives the
// default. The save time loses its fraction and is capped at 9000000000000000000, which still fits
// a signed 64-bit integer.
TEST_F (RollStoreTest, AttributesAreClampedAndMalformedOnesTakeTheirDefault)
{
    const auto withSeed = [] (int seed)
    {
        return rollWithSeed (seed);
    };
    // Describes an expected roll by how it differs from a default one, so the cases need not
    // repeat the other fields.
    const auto with = [] (std::function<void (Roll&)> change)
    {
        Roll roll;
        change (roll);
        return roll;
    };

    // Text without a number at its start counts as 0 and is then clamped: an empty seed becomes 1,
    // and slide="abc" becomes 0, not slide's default. Infinity and NaN do give the default, and so
    // does 1e999, which overflows to infinity. Characters after a number are ignored, so " 12abc"
    // is 12.
    struct Case
    {
        const char* attributes;
        Roll expected;
    };
    // The key is clamped here, so 15 loads as 11, whereas the label for a roll wraps its key
    // around instead.
    const Case cases[] = {
        { "", Roll() },
        { "seed=\"0\"", withSeed (1) },
        { "seed=\"-5\"", withSeed (1) },
        { "seed=\"1000000\"", withSeed (999999) },
        { "seed=\"99999999999999999999\"", withSeed (999999) },
        { "seed=\"-99999999999999999999\"", withSeed (1) },
        { "seed=\" 12abc\"", withSeed (12) },
        { "seed=\"\"", withSeed (1) },
        { "key=\"15\"", with ([] (Roll& r) { r.key = 11; }) },
        { "key=\"-3\" scale=\"6\"", with ([] (Roll& r) { r.scale = 5; }) },
        { "octave=\"7\" range=\"-1\" bars=\"9\"", with ([] (Roll& r) { r.octave = 3; r.range = 0; r.bars = 2; }) },
        { "density=\"1.7\" length=\"-3\"", with ([] (Roll& r) { r.density = 1.0f; r.length = 0.0f; }) },
        { "density=\"nan\" slide=\"inf\" swing=\"-inf\"", Roll() },
        { "length=\"0.5abc\" slide=\"abc\" density=\"1e999\"", with ([] (Roll& r) { r.length = 0.5f; r.slide = 0.0f; }) },
        { "density=\"\" swing=\"0.25 \"", with ([] (Roll& r) { r.density = 0.0f; r.swing = 0.25f; }) },
        { "density=\"0.100000001490116\"", with ([] (Roll& r) { r.density = 0.1f; }) },
        { "genre=\"latin\"", with ([] (Roll& r) { r.genre = "latin"; }) },
        { "genre=\"ukgarage\"", with ([] (Roll& r) { r.genre = "ukgarage"; }) },
        { "genre=\"Latin\"", Roll() },
        { "genre=\"dubstep\"", Roll() },
        { "genre=\"\"", Roll() },
        { "saved=\"1734567890123.9\"", with ([] (Roll& r) { r.saved = 1734567890123; }) },
        { "saved=\"1.734567890123e12\"", with ([] (Roll& r) { r.saved = 1734567890123; }) },
        { "saved=\"1e300\"", with ([] (Roll& r) { r.saved = 9000000000000000000; }) },
        { "saved=\"soon\"", Roll() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        writeRollsFile (rollsDocument (juce::String ("<Roll ") + c.attributes + "/>"));
        RollStore store (file);
        // Stops the test before saved[0] is read from an empty list. Even an element with no
        // attributes at all has to load as a roll.
        ASSERT_EQ (store.saved.size(), 1u);
        // Compares all fields, so an attribute the case leaves out must come back as its default
        // as well.
        expectSameRoll (store.saved[0], c.expected);
    }
}

// Versions up to 1, or none, are read; a higher one leaves the list empty and the store read-only.
// A damaged or foreign file also gives an empty list but stays writable. Tag names match in any
// case, and only direct children of the root count, so the roll with seed 9 nested in another is
// skipped.
TEST_F (RollStoreTest, RootAndVersionDecideWhetherTheFileIsRead)
{
    struct Case
    {
        const char* name;
        juce::String text;
        std::vector<int> seeds;
        bool readOnly;
    };
    const Case cases[] = {
        { "version 1", rollsDocument (rollElements (1, 2)), { 1, 2 }, false },
        { "no version", rollsDocument (rollElements (1, 2), ""), { 1, 2 }, false },
        { "version 0", rollsDocument (rollElements (1, 2), "version=\"0\""), { 1, 2 }, false },
        { "version 2", rollsDocument (rollElements (1, 2), "version=\"2\""), {}, true },
        { "version 17", rollsDocument (rollElements (1, 2), "version=\"17\""), {}, true },
        { "root in other case", "<blyxrolls version=\"1\"><Roll seed=\"5\"/></blyxrolls>", { 5 }, false },
        { "children in other case", rollsDocument ("<roll seed=\"5\"/><ROLL seed=\"6\"/>"), { 5, 6 }, false },
        { "other children ignored", rollsDocument ("<Note seed=\"4\"/><Roll seed=\"5\"><Roll seed=\"9\"/></Roll>"), { 5 }, false },
        { "other root", "<Rolls version=\"1\"><Roll seed=\"5\"/></Rolls>", {}, false },
        { "not XML", "seed=5", {}, false },
        { "cut short", "<BlyxRolls version=\"1\"><Roll seed=\"5\"", {}, false },
        { "empty", "", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeRollsFile (c.text);
        RollStore store (file);
        EXPECT_EQ (seedsOf (store.saved), c.seeds);
        EXPECT_EQ (store.readOnly, c.readOnly);
    }
}

// The file lists the newest roll first, so of 600 rolls the first 512 are kept and the older ones
// at the end are left out.
TEST_F (RollStoreTest, LoadsAtMostTheCap)
{
    writeRollsFile (rollsDocument (rollElements (1, 600)));
    RollStore store (file);
    ASSERT_EQ (store.saved.size(), static_cast<size_t> (RollStore::maxSaved));
    EXPECT_EQ (store.saved.front().seed, 1);
    EXPECT_EQ (store.saved.back().seed, 512);
}

TEST_F (RollStoreTest, AddSavesNewestFirstWithTheTimeAndRoundTrips)
{
    // Values such as 0.1f and 0.333f have no exact binary form, so they show whether the text in
    // the file carries enough digits to give back the very same float.
    Roll first;
    first.seed = 123456;
    first.density = 0.1f;
    first.length = 0.77f;
    first.slide = 1.0f;
    first.swing = 0.333f;
    first.key = 7;
    first.scale = 3;
    first.octave = 0;
    first.range = 2;
    first.bars = 0;
    first.genre = "minimaldeeptech";
    const auto second = rollWithSeed (2);

    RollStore store (file);
    int changes = 0;
    store.onChange = [&changes] { ++changes; };

    // The store stamps the save time itself, so the clock is read on both sides of the two adds
    // and each stamp must fall between the readings.
    const auto before = juce::Time::currentTimeMillis();
    store.add (first);
    store.add (second);
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_EQ (changes, 2);
    ASSERT_EQ (seedsOf (store.saved), (std::vector<int> { 2, 123456 }));
    for (const auto& roll : store.saved)
    {
        EXPECT_GE (roll.saved, before);
        EXPECT_LE (roll.saved, after);
    }
    // Equal although the stored copy carries a save time that first does not have, since equality
    // leaves that field out.
    EXPECT_TRUE (store.saved[1] == first);
    EXPECT_TRUE (store.contains (first));
    EXPECT_TRUE (store.contains (second));

    // Looks at the raw text because the declaration and its line ending are part of the file's
    // form and disappear once the XML is parsed.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "BlyxRolls");
    EXPECT_EQ (root->getStringAttribute ("version"), "1");
    // Other code may rely on attribute names but not usually on their order; the order is fixed
    // here so that a change in what is written does not go unnoticed.
    const juce::StringArray order { "seed", "density", "length", "slide", "swing", "key",
                                    "scale", "octave", "range", "bars", "genre", "saved" };
    // Checked first because the next line dereferences the pointer, which is null for a root
    // without children.
    ASSERT_NE (root->getFirstChildElement(), nullptr);
    const auto& element = *root->getFirstChildElement();
    ASSERT_EQ (element.getNumAttributes(), order.size());
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (element.getAttributeName (i), order[i]);

    // A second store on the same file has nothing in memory to fall back on, so what it lists came
    // from the disk.
    RollStore reread (file);
    ASSERT_EQ (reread.saved.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        expectSameRoll (reread.saved[i], store.saved[i]);
}

TEST_F (RollStoreTest, AddingARollThatIsSavedAlreadyDoesNothing)
{
    RollStore store (file);
    store.add (rollWithSeed (1));
    store.add (rollWithSeed (2));
    const auto savedBefore = store.saved;
    int changes = 0;
    store.onChange = [&changes] { ++changes; };

    // Gone from disk: an add that touched the file would bring it back.
    ASSERT_TRUE (file.deleteFile());
    // Only the save time differs, so this is still the recipe saved before. It must neither be
    // added again nor replace the older stamp, which is why the loop at the end compares save
    // times too.
    auto again = rollWithSeed (1);
    again.saved = 99;
    store.add (again);

    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (file.exists());
    ASSERT_EQ (store.saved.size(), savedBefore.size());
    for (size_t i = 0; i < savedBefore.size(); ++i)
        expectSameRoll (store.saved[i], savedBefore[i]);
}

// Before the add the file lists 1 to 512, newest first, so 512 is the oldest. The new roll goes to
// the front and 512 drops off, leaving 9999, 1, 2 and so on down to 511, in memory and on disk
// alike.
TEST_F (RollStoreTest, TheNewestRollPushesOutTheOldestAtTheCap)
{
    writeRollsFile (rollsDocument (rollElements (1, RollStore::maxSaved)));
    RollStore store (file);
    store.add (rollWithSeed (9999));

    ASSERT_EQ (store.saved.size(), static_cast<size_t> (RollStore::maxSaved));
    EXPECT_EQ (store.saved.front().seed, 9999);
    EXPECT_EQ (store.saved.back().seed, 511);
    const auto seeds = seedsInFile (file);
    ASSERT_EQ (seeds.size(), static_cast<size_t> (RollStore::maxSaved));
    EXPECT_EQ (seeds.front(), 9999);
    EXPECT_EQ (seeds[1], 1);
    EXPECT_EQ (seeds.back(), 511);
}

// With rows 1, 2, 3, 2, removing by index takes only that row: index 1 leaves 1, 3, 2 and index 3
// leaves 1, 2, 3. Removing by roll takes both 2s and counts as a single change. An index outside
// the list or a roll that is not there changes nothing and calls no one.
TEST_F (RollStoreTest, Removing)
{
    struct Case
    {
        const char* name;
        std::function<void (RollStore&)> action;
        std::vector<int> seeds;
        int changes;
    };
    const Case cases[] = {
        { "at an index", [] (RollStore& s) { s.removeAt (1); }, { 1, 3, 2 }, 1 },
        { "at the first index", [] (RollStore& s) { s.removeAt (0); }, { 2, 3, 2 }, 1 },
        { "at the last index", [] (RollStore& s) { s.removeAt (3); }, { 1, 2, 3 }, 1 },
        { "below the list", [] (RollStore& s) { s.removeAt (-1); }, { 1, 2, 3, 2 }, 0 },
        { "past the list", [] (RollStore& s) { s.removeAt (4); }, { 1, 2, 3, 2 }, 0 },
        { "every equal roll", [] (RollStore& s) { s.removeMatching (rollWithSeed (2)); }, { 1, 3 }, 1 },
        { "a roll not saved", [] (RollStore& s) { s.removeMatching (rollWithSeed (7)); }, { 1, 2, 3, 2 }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A hand-edited file may hold the same recipe twice.
        writeRollsFile (rollsDocument ("<Roll seed=\"1\" saved=\"10\"/><Roll seed=\"2\" saved=\"20\"/>"
                                       "<Roll seed=\"3\" saved=\"30\"/><Roll seed=\"2\" saved=\"40\"/>"));
        RollStore store (file);
        int changes = 0;
        store.onChange = [&changes] { ++changes; };
        c.action (store);
        EXPECT_EQ (seedsOf (store.saved), c.seeds);
        // The file is checked in the cases without a change too, where it must still list all four
        // rolls.
        EXPECT_EQ (seedsInFile (file), c.seeds);
        EXPECT_EQ (changes, c.changes);
    }
}

// Neither store is told of the other's writes. A store catches up when it next makes a change: it
// takes the list from disk, applies its own edit to it and writes the result.
TEST_F (RollStoreTest, TwoStoresOnOneFileKeepEachOthersRolls)
{
    RollStore first (file);
    RollStore second (file);
    int firstChanges = 0;
    first.onChange = [&firstChanges] { ++firstChanges; };

    first.add (rollWithSeed (1));
    // The second store opened before roll 1 was saved and still lists nothing. Writing its own
    // list as it stood would have wiped roll 1 from the file.
    second.add (rollWithSeed (2));
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 2, 1 }));
    EXPECT_EQ (seedsOf (second.saved), (std::vector<int> { 2, 1 }));

    first.add (rollWithSeed (3));
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ (seedsOf (first.saved), (std::vector<int> { 3, 2, 1 }));
    // One call for each add made through this store. Roll 2, picked up from the other store during
    // the second add, does not cause a call of its own.
    EXPECT_EQ (firstChanges, 2);

    // The other store saved this recipe meanwhile: nothing new is added, but the list is current.
    second.add (rollWithSeed (3));
    EXPECT_EQ (seedsOf (second.saved), (std::vector<int> { 3, 2, 1 }));
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 3, 2, 1 }));

    // Row 2 in this store's list of 3, 2, 1 is roll 1.
    second.removeAt (2);
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 3, 2 }));

    // first's rows are [3, 2, 1]: its row 0 is still roll 3, which second left in place.
    first.removeAt (0);
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 2 }));
    EXPECT_EQ (seedsOf (first.saved), (std::vector<int> { 2 }));

    // second still shows roll 3 at row 0; removing a roll the other store removed already
    // leaves what is on disk.
    second.removeAt (0);
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 2 }));
    EXPECT_EQ (seedsOf (second.saved), (std::vector<int> { 2 }));

    second.removeMatching (rollWithSeed (2));
    EXPECT_TRUE (seedsInFile (file).empty());
}

// The edits work in memory and are announced, two adds and two removals making four calls, but
// none of them reaches the disk.
TEST_F (RollStoreTest, AFileOfALaterVersionIsNeverWritten)
{
    const auto text = rollsDocument (rollElements (1, 3), "version=\"2\" extra=\"kept\"");
    writeRollsFile (text);
    const auto before = file.loadFileAsString();

    RollStore store (file);
    ASSERT_TRUE (store.readOnly);
    int changes = 0;
    store.onChange = [&changes] { ++changes; };

    store.add (rollWithSeed (7));
    store.add (rollWithSeed (8));
    EXPECT_EQ (seedsOf (store.saved), (std::vector<int> { 8, 7 }));
    store.removeAt (0);
    store.removeMatching (rollWithSeed (7));
    EXPECT_TRUE (store.saved.empty());
    EXPECT_EQ (changes, 4);

    EXPECT_EQ (file.loadFileAsString(), before);
    // Only the rolls file itself is there: a read-only store makes no lock file, journal or
    // temporary file beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// The version is checked again when writing, not only on opening. The store turns read-only in the
// middle of the add, keeps its own rolls 2 and 1 in its list, and takes none of the rolls 5 and 6
// from the newer file.
TEST_F (RollStoreTest, ALaterVersionWrittenMeanwhileIsLeftAlone)
{
    RollStore store (file);
    store.add (rollWithSeed (1));

    writeRollsFile (rollsDocument (rollElements (5, 2), "version=\"3\""));
    const auto newer = file.loadFileAsString();
    store.add (rollWithSeed (2));

    EXPECT_TRUE (store.readOnly);
    EXPECT_EQ (seedsOf (store.saved), (std::vector<int> { 2, 1 }));
    EXPECT_EQ (file.loadFileAsString(), newer);
}

TEST_F (RollStoreTest, AnUnreadableFileIsSetAsideBeforeTheFirstWrite)
{
    struct Case
    {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        { "cut short", "<BlyxRolls version=\"1\"><Roll seed=\"5\" saved=\"1\"/><Roll se" },
        { "other root", "<MyRolls><Roll seed=\"5\"/></MyRolls>" },
        { "not XML", "\x01\x02 binary" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case set aside, which would otherwise be counted in this one.
        file.getParentDirectory().deleteRecursively();
        writeRollsFile (c.text);

        RollStore store (file);
        EXPECT_TRUE (store.saved.empty());
        EXPECT_TRUE (store.fileWasUnreadable());
        // Opening the store only reads: the bad file stays in place under its own name until there
        // is something to write.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);
        EXPECT_EQ (file.loadFileAsString(), c.text);

        store.add (rollWithSeed (9));
        EXPECT_EQ (seedsInFile (file), std::vector<int> { 9 });
        // The new name ends in something that varies, so it is found by pattern. The contents must
        // match exactly, since this copy is all that is left of the user's file.
        const auto aside = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "rolls.xml.unreadable-*");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_EQ (aside[0].loadFileAsString(), c.text);

        // Set aside once: the file is readable from now on. Beside the two sits only the lock.
        store.add (rollWithSeed (10));
        EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "rolls.xml.unreadable-*").size(), 1);
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 3);
        EXPECT_TRUE (file.getSiblingFile ("rolls.xml.lock").existsAsFile());
    }
}

// Runs short scripts of steps and checks the whole history and the index after each one. The index
// marks the entry in force; a step back or forward first stores the recipe in force in that entry,
// then moves.
TEST (RollStoreHistory, Stepping)
{
    enum class Op
    {
        push,
        replace,
        back,
        forward
    };
    struct Step
    {
        Op op;
        int seed;                 // the roll pushed, replaced with, or in force
        // Zero can stand for no roll because none of the steps uses it as a seed.
        int reached;              // the seed back/forward return, 0 for none
        std::vector<int> history; // seeds afterwards
        int index;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // In the third case the history is 1, 2 with index 1. Stepping back with 20 in force turns it
    // into 1, 20 and returns 1; stepping forward with 10 in force turns it into 10, 20 and returns
    // 20. A step refused at either end stores nothing, so the 9 passed there never shows up.
    const Case cases[] = {
        { "replace with an empty history does nothing",
          { { Op::replace, 5, 0, {}, -1 }, { Op::back, 5, 0, {}, -1 }, { Op::forward, 5, 0, {}, -1 } } },
        { "push appends and moves to the end",
          { { Op::push, 1, 0, { 1 }, 0 }, { Op::push, 2, 0, { 1, 2 }, 1 }, { Op::push, 3, 0, { 1, 2, 3 }, 2 } } },
        { "back writes the recipe in force into the entry left",
          { { Op::push, 1, 0, { 1 }, 0 }, { Op::push, 2, 0, { 1, 2 }, 1 }, { Op::back, 20, 1, { 1, 20 }, 0 },
            { Op::forward, 10, 20, { 10, 20 }, 1 } } },
        { "no step past either end, nothing stored",
          { { Op::push, 1, 0, { 1 }, 0 }, { Op::back, 9, 0, { 1 }, 0 }, { Op::forward, 9, 0, { 1 }, 0 },
            { Op::push, 2, 0, { 1, 2 }, 1 }, { Op::forward, 9, 0, { 1, 2 }, 1 }, { Op::back, 2, 1, { 1, 2 }, 0 },
            { Op::back, 9, 0, { 1, 2 }, 0 } } },
        { "push after stepping back drops the entries ahead",
          { { Op::push, 1, 0, { 1 }, 0 }, { Op::push, 2, 0, { 1, 2 }, 1 }, { Op::push, 3, 0, { 1, 2, 3 }, 2 },
            { Op::back, 3, 2, { 1, 2, 3 }, 1 }, { Op::push, 4, 0, { 1, 2, 4 }, 2 } } },
        { "write current then append, as a new seed does",
          { { Op::push, 1, 0, { 1 }, 0 }, { Op::replace, 11, 0, { 11 }, 0 }, { Op::push, 2, 0, { 11, 2 }, 1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Supplies only a path that no file exists at, so the store starts empty and away from the
        // user's own rolls.
        juce::TemporaryFile unused;
        RollStore store (unused.getFile());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& step = c.steps[i];
            std::optional<Roll> reached;
            switch (step.op)
            {
                case Op::push:
                    store.pushHistory (rollWithSeed (step.seed));
                    break;
                case Op::replace:
                    store.replaceCurrent (rollWithSeed (step.seed));
                    break;
                case Op::back:
                    reached = store.back (rollWithSeed (step.seed));
                    break;
                case Op::forward:
                    reached = store.forward (rollWithSeed (step.seed));
                    break;
            }
            EXPECT_EQ (reached.has_value() ? reached->seed : 0, step.reached);
            EXPECT_EQ (seedsOf (store.history), step.history);
            EXPECT_EQ (store.historyIndex, step.index);
            EXPECT_EQ (store.canGoBack(), step.index > 0);
            // The size is cast to int because an unsigned comparison would go wrong for a negative
            // index. With an empty history the index is -1 and no step forward is possible.
            EXPECT_EQ (store.canGoForward(), step.index >= 0 && step.index + 1 < static_cast<int> (step.history.size()));
        }
    }
}

// Pushes one roll more than fits. The first one, seed 1, falls out, so the front is seed 2, and
// the index stays on the last entry instead of running past it.
TEST (RollStoreHistory, KeepsTheLast64)
{
    juce::TemporaryFile unused;
    RollStore store (unused.getFile());
    for (int seed = 1; seed <= RollStore::maxHistory + 1; ++seed)
        store.pushHistory (rollWithSeed (seed));

    ASSERT_EQ (store.history.size(), static_cast<size_t> (RollStore::maxHistory));
    EXPECT_EQ (store.history.front().seed, 2);
    EXPECT_EQ (store.history.back().seed, RollStore::maxHistory + 1);
    EXPECT_EQ (store.historyIndex, RollStore::maxHistory - 1);
    EXPECT_FALSE (store.canGoForward());

    // The history is this store's alone: nothing of it reaches the file.
    EXPECT_FALSE (unused.getFile().exists());
}

#if ! JUCE_WINDOWS // file-size limits are POSIX's
TEST_F (RollStoreTest, RollsThatCouldNotBeWrittenSurviveTheNextSave)
{
    writeRollsFile (rollsDocument (rollElements (5, 1)));
    RollStore store (file);

    // A limit on the size of written files makes every write fail, for root too, while the
    // file stays readable: a full disk, or a file another program holds.
    struct rlimit original {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &original), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the store can handle.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit tiny = original;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    tiny.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &tiny), 0);

    store.add (rollWithSeed (100));
    store.add (rollWithSeed (200));
    store.removeMatching (rollWithSeed (5));
    // Results are only collected here and checked once the limit is lifted. A failed ASSERT would
    // return with the limit still in place for the tests that follow, and the limit also applies
    // to any file the test framework writes.
    const auto whileFailing = seedsOf (store.saved);
    const auto onDisk = seedsInFile (file);

    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &original), 0);
    std::signal (SIGXFSZ, previousHandler);

    // The list shows the edits at once, although the disk still holds just roll 5.
    EXPECT_EQ (whileFailing, (std::vector<int> { 200, 100 }));
    EXPECT_EQ (onDisk, (std::vector<int> { 5 }));

    // The next write that succeeds carries every change made meanwhile.
    store.add (rollWithSeed (300));
    EXPECT_EQ (seedsOf (store.saved), (std::vector<int> { 300, 200, 100 }));
    EXPECT_EQ (seedsInFile (file), (std::vector<int> { 300, 200, 100 }));
}
#endif

// JUCE's parser reads past the end of broken UTF-8, loops on some malformed tags and recurses
// once per level: a damaged or planted file must read as unreadable, at once.
TEST_F (RollStoreTest, HostileFilesReadAsUnreadable)
{
    struct Case
    {
        const char* name;
        // Held as raw bytes with their length, since some cases are not valid UTF-8: the byte 0xff
        // never occurs in it.
        std::string bytes;
    };
    const Case cases[] = {
        { "broken UTF-8", std::string ("<b>\xff", 4) },
        { "broken UTF-8 inside a roll", std::string ("<BlyxRolls version=\"1\"><Roll seed=\"5\xff\"/></BlyxRolls>") },
        { "processing instruction in a value", "<a><b=\"<?xml\"?>\"" },
        { "processing instruction inside the root", "<BlyxRolls><?pi?>text</BlyxRolls>" },
        { "100,000 levels", "<BlyxRolls>" + juce::String::repeatedString ("<a>", 100000).toStdString() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // Written as bytes, so that nothing converts the text or its line breaks on the way to the
        // disk.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        RollStore store (file);
        EXPECT_TRUE (store.saved.empty());
        // A damaged file must not be mistaken for one of a later version, which would stop the
        // store from ever saving again.
        EXPECT_FALSE (store.readOnly);
    }
}

// A journal records changes, not a finished list, so it can be applied to whatever the file holds
// by the time the lock is free.
TEST_F (RollStoreTest, AJournalLeftByAClosingStoreIsAppliedOnTheFileAsItIsThen)
{
    struct Case
    {
        const char* name;
        std::vector<int> before;                   // the file as the closing store found it
        std::function<void (RollStore&)> edits;    // made while the lock is held elsewhere
        std::optional<std::vector<int>> meanwhile; // the file another instance wrote after
        std::vector<int> expected;
    };
    // In the first case the list goes from 5 to 1, 5, then 2, 1, 5, then 2, 1, then 3, 2, 1, and
    // removing row 0 takes roll 3 away again, leaving 2, 1. Replayed in another order, the same
    // changes could end differently. In the last case two adds to a full list of 512 push out 512
    // and 511, so 1001 and 1000 are followed by 1 to 510.
    const Case cases[] = {
        {"saves and removes, in order", {5}, [] (RollStore& s)
         {
             s.add (rollWithSeed (1));
             s.add (rollWithSeed (2));
             s.removeMatching (rollWithSeed (5));
             s.add (rollWithSeed (3));
             s.removeAt (0);
         },
         std::nullopt,
         {2, 1}},
        // Adding a roll that is there already and removing one that is gone change nothing.
        {"changes that no longer apply", {5}, [] (RollStore& s)
         {
             s.add (rollWithSeed (7));
             s.removeMatching (rollWithSeed (5));
         },
         std::vector<int>{7, 9},
         {7, 9}},
        {"the cap pushes out the oldest", seedRange (1, 512), [] (RollStore& s)
         {
              s.add (rollWithSeed (1000));
              s.add (rollWithSeed (1001)); },
         std::nullopt, []
         { auto seeds = seedRange (1, 510); seeds.insert (seeds.begin(), { 1001, 1000 }); return seeds; }()},
    };
    // Keeps the seeds in the order given, which rollElements cannot do by itself for a list such
    // as 7, 9.
    const auto documentOf = [] (const std::vector<int>& seeds)
    {
        juce::String elements;
        for (const int seed : seeds)
            elements << rollElements (seed, 1);
        return rollsDocument (elements);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        writeRollsFile (documentOf (c.before));
        closeLockedOut (c.edits);
        EXPECT_EQ (besideTheFile ("rolls.xml.journal-*").size(), 1);
        // While the lock was held elsewhere, nothing may have been written to the file itself.
        EXPECT_EQ (seedsInFile (file), c.before);
        if (c.meanwhile.has_value())
            writeRollsFile (documentOf (*c.meanwhile));

        // Opening is enough: the lock is free again, so the constructor applies the journal,
        // writes the file and deletes the journal. The store is const, so no edit of its own can
        // be the cause.
        const RollStore next (file);
        EXPECT_EQ (seedsOf (next.saved), c.expected);
        EXPECT_EQ (seedsInFile (file), c.expected);
        EXPECT_TRUE (besideTheFile ("rolls.xml.journal-*").isEmpty());
    }
}

// A store that was open before the journal appeared must take it in too. The journal is applied
// before the store's own change, which is why 8 stands behind 9, and the two together make one
// call to onChange.
TEST_F (RollStoreTest, AnOpenStoreAppliesJournalsAtItsNextLockedWrite)
{
    writeRollsFile (rollsDocument (rollElements (5, 1)));
    RollStore open (file);
    int changes = 0;
    open.onChange = [&changes]
    { ++changes; };

    closeLockedOut ([] (RollStore& s)
                    { s.add (rollWithSeed (8)); });
    ASSERT_EQ (besideTheFile ("rolls.xml.journal-*").size(), 1);

    open.add (rollWithSeed (9));
    EXPECT_EQ (seedsOf (open.saved), (std::vector<int>{9, 8, 5}));
    EXPECT_EQ (seedsInFile (file), (std::vector<int>{9, 8, 5}));
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (besideTheFile ("rolls.xml.journal-*").isEmpty());
}

// A store that may not write the file must not use up a journal either. Applied only in memory and
// then deleted, the saved roll 8 would be lost for good.
TEST_F (RollStoreTest, AFileOfALaterVersionLeavesJournalsAlone)
{
    writeRollsFile (rollsDocument (rollElements (5, 1)));
    closeLockedOut ([] (RollStore& s)
                    { s.add (rollWithSeed (8)); });
    // Listed before the newer file arrives, so that the last check reads this very path and fails
    // if the journal was renamed, rewritten or deleted.
    const auto journals = besideTheFile ("rolls.xml.journal-*");
    ASSERT_EQ (journals.size(), 1);
    const auto journalText = journals[0].loadFileAsString();

    writeRollsFile (rollsDocument (rollElements (5, 1), "version=\"2\""));
    const auto newer = file.loadFileAsString();
    RollStore store (file);
    store.add (rollWithSeed (9));

    EXPECT_TRUE (store.readOnly);
    EXPECT_EQ (file.loadFileAsString(), newer);
    EXPECT_EQ (journals[0].loadFileAsString(), journalText);
}

#if ! JUCE_WINDOWS // pipes, device links and file modes are POSIX's
namespace
{
    enum class Planted
    {
        text,
        pipe,
        deviceLink,
        folder,
        oversized
    };

    // Puts at `path` what a damaged disk, another program or a hostile user might leave there.
    void plant (const juce::File& path, Planted kind, const juce::String& text = {})
    {
        switch (kind)
        {
            case Planted::text:
                ASSERT_TRUE (path.replaceWithText (text));
                break;
            case Planted::pipe:
                // Opening a pipe for reading normally waits until someone opens it for writing,
                // and nobody does so here.
                ASSERT_EQ (::mkfifo (path.getFullPathName().toRawUTF8(), 0600), 0);
                break;
            case Planted::deviceLink:
                // Reading through this link would never reach an end, as the device supplies zero
                // bytes without limit.
                ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (path, false));
                break;
            case Planted::folder:
                // Creating the file also creates the folders above it, so the path itself becomes
                // a folder. With something inside, it can be neither deleted as an empty folder
                // nor replaced by a rename.
                ASSERT_TRUE (path.getChildFile ("inside").create().wasOk());
                break;
            case Planted::oversized:
            {
                // Well-formed, so that only the size refuses it: a few megabytes of whitespace.
                juce::FileOutputStream out (path);
                ASSERT_TRUE (out.openedOk());
                out << "<BlyxRolls version=\"1\"><Roll seed=\"5\"/>";
                out << juce::String::repeatedString (" ", 5 * 1024 * 1024);
                out << "</BlyxRolls>";
                // Leaving the block destroys the stream, which flushes it, so the file has its
                // full size before a store opens it.
                break;
            }
        }
    }

    // That `aside` is still what was planted: never emptied, deleted or followed.
    void expectStillPlanted (const juce::File& aside, Planted kind, const juce::String& text = {})
    {
        struct stat info
        {
        };
        // lstat describes the link itself, where stat would follow it and report the device behind
        // it.
        ASSERT_EQ (::lstat (aside.getFullPathName().toRawUTF8(), &info), 0) << aside.getFileName();
        switch (kind)
        {
            case Planted::text:
                EXPECT_EQ (aside.loadFileAsString(), text);
                break;
            case Planted::pipe:
                // Only the type is checked: opening the pipe to look inside would block the test.
                EXPECT_TRUE (S_ISFIFO (info.st_mode));
                break;
            case Planted::deviceLink:
                EXPECT_TRUE (S_ISLNK (info.st_mode));
                EXPECT_EQ (aside.getLinkedTarget().getFullPathName(), "/dev/zero");
                break;
            case Planted::folder:
                EXPECT_TRUE (aside.getChildFile ("inside").existsAsFile());
                break;
            case Planted::oversized:
                // The tags come on top of the 5 MiB of spaces, so an untouched file is larger than
                // that, and one that was emptied or cut short is not.
                EXPECT_GT (info.st_size, 5 * 1024 * 1024);
                break;
        }
    }

    struct PlantedCase
    {
        const char* name;
        Planted kind;
    };
    // Shared by the tests for the rolls file and for journals, so that a new kind added here is
    // tried in both.
    const PlantedCase plantedCases[] = {
        {"a pipe", Planted::pipe},
        {"a link to /dev/zero", Planted::deviceLink},
        {"a folder", Planted::folder},
        {"an oversized file", Planted::oversized},
    };
} // namespace

TEST_F (RollStoreTest, ARollsFileThatIsNoPlainFileOrTooLargeIsSetAsideUnread)
{
    for (const auto& c : plantedCases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        plant (file, c.kind);

        // Without the bound a pipe would keep this from returning, and /dev/zero fill memory.
        RollStore store (file);
        EXPECT_TRUE (store.saved.empty());
        EXPECT_TRUE (store.fileWasUnreadable());
        EXPECT_FALSE (store.readOnly);
        // Opening the store must not move or change anything; the object is set aside only by the
        // first save.
        expectStillPlanted (file, c.kind);

        store.add (rollWithSeed (9));
        EXPECT_EQ (seedsInFile (file), std::vector<int>{9});
        // The save has to replace the link with a real file. Writing through it would send the
        // rolls to the device, where they would be lost.
        EXPECT_FALSE (file.isSymbolicLink());
        const auto aside = besideTheFile ("rolls.xml.unreadable-*");
        ASSERT_EQ (aside.size(), 1);
        expectStillPlanted (aside[0], c.kind);
        // A new store on the same path finds an ordinary, readable file, so it has nothing left to
        // set aside.
        EXPECT_FALSE (RollStore (file).fileWasUnreadable());
    }
}

// One bad journal must not hold up the others. The good one adds roll 8, while roll 3, named in
// two of the bad ones, must not appear: a journal that is cut short is refused as a whole, not
// applied as far as it goes.
TEST_F (RollStoreTest, AJournalThatCannotBeReadIsSetAsideAndTheOthersApply)
{
    struct Case
    {
        const char* name;
        Planted kind;
        const char* text;
    };
    std::vector<Case> cases{
        {"not XML", Planted::text, "\x01\x02 binary"},
        {"cut short", Planted::text, "<BlyxRollsJournal version=\"1\"><Add seed=\"3\""},
        {"other root", Planted::text, "<BlyxRolls version=\"1\"><Roll seed=\"3\"/></BlyxRolls>"},
    };
    for (const auto& planted : plantedCases)
        if (planted.kind != Planted::folder) // a folder is never taken for a journal
            cases.push_back ({planted.name, planted.kind, ""});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        file.getParentDirectory().deleteRecursively();
        writeRollsFile (rollsDocument (rollElements (5, 1)));
        closeLockedOut ([] (RollStore& s)
                        { s.add (rollWithSeed (8)); });
        // The name has to match the pattern for journals, or the store would pass over the file
        // and the case would prove nothing.
        const auto bad = file.getSiblingFile ("rolls.xml.journal-0000000000000001-00000000000000aa-0000");
        plant (bad, c.kind, c.text);

        const RollStore next (file);
        EXPECT_EQ (seedsOf (next.saved), (std::vector<int>{8, 5}));
        EXPECT_EQ (seedsInFile (file), (std::vector<int>{8, 5}));
        const auto aside = besideTheFile ("rolls.xml.journal-*.unreadable-*");
        ASSERT_EQ (aside.size(), 1);
        // The name given to the set-aside journal still matches the wider pattern, so equal
        // results mean that it is the only one left.
        EXPECT_EQ (besideTheFile ("rolls.xml.journal-*"), aside); // the good journal is gone
        expectStillPlanted (aside[0], c.kind, c.text);
    }
}
#endif
