/*
 * Checks the embedded fonts, images and WAV samples through their two lookups, by generated name
 * and by file name. The first test walks a table of resources and requires both lookups to give
 * the same address and size. Later tests take such an address as the reference and compare
 * pointers, not contents. The rest cover the natural text ordering, the list of bass sounds that
 * points into the same data, and the decoding of samples and images with JUCE.
 */
#include "processor/EmbeddedResources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

using namespace blyx;

namespace
{
    struct Resource
    {
        const char* name;
        const char* fileName;
        // Compared with memcmp over four bytes, not as a string: the fonts start with a zero byte,
        // where a string comparison would stop at once.
        const char* magic;
    };

    const Resource resources[] = {
        { "MontserratRegular_ttf", "Montserrat-Regular.ttf", "\x00\x01\x00\x00" },
        { "MontserratSemiBold_ttf", "Montserrat-SemiBold.ttf", "\x00\x01\x00\x00" },
        { "MontserratBold_ttf", "Montserrat-Bold.ttf", "\x00\x01\x00\x00" },
        { "grain_overlay_png", "grain_overlay.png", "\x89PNG" },
        { "knob_face_satin_png", "knob_face_satin.png", "\x89PNG" },
        { "_5th_Bass_wav", "5th Bass.wav", "RIFF" },
        { "Deep_Bass_wav", "Deep Bass.wav", "RIFF" },
        { "Harmonic_Bass_wav", "Harmonic Bass.wav", "RIFF" },
        { "Knock_Bass_wav", "Knock Bass.wav", "RIFF" },
        { "Lately_Bass_wav", "Lately Bass.wav", "RIFF" },
        { "UKG_Bass_wav", "UKG Bass.wav", "RIFF" },
        { "QZRCLAP909_wav", "QZRCLAP909.wav", "RIFF" },
        { "QZRHATK909_wav", "QZRHATK909.wav", "RIFF" },
        { "QZRKICK909_wav", "QZRKICK909.wav", "RIFF" },
    };

    // Folds each character into h * 31 + c. The sum is unsigned so that it wraps on long names,
    // where a signed int would overflow with undefined behaviour. For "ab" it gives 97 * 31 + 98 =
    // 3105. The name must not be null.
    std::int32_t nameHash (const char* name)
    {
        std::uint32_t h = 0;
        for (const char* p = name; *p != 0; ++p)
            h = h * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*p)));
        return static_cast<std::int32_t> (h);
    }

    // Returns null when the data is no WAV file. The stream refers to the data without copying it,
    // so the data must outlive the reader. The reader owns the stream, and the last argument has
    // JUCE delete the stream if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> readerFor (const char* data, int size)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (
            wav.createReaderFor (new juce::MemoryInputStream (data, static_cast<size_t> (size), false), true));
    }
} // namespace

TEST (EmbeddedResources, EveryResourceIsFoundByNameAndByFileName)
{
    std::set<std::int32_t> hashes;
    // A set of pointers orders by address, not by text, so two names that led to the same bytes
    // would fail the insert below.
    std::set<const char*> seen;
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.name);
        // Starts at a value that is no size, so a lookup that does not write it is noticed.
        int size = -1;
        const char* data = getNamedResource (r.name, size);
        ASSERT_NE (data, nullptr);
        // Has to hold before memcmp reads four bytes.
        ASSERT_GT (size, 4);
        EXPECT_EQ (std::memcmp (data, r.magic, 4), 0);
        EXPECT_TRUE (seen.insert (data).second);
        hashes.insert (nameHash (r.name));

        int byFileSize = -1;
        EXPECT_EQ (findResourceByFileName (juce::String (r.fileName).toUpperCase(), byFileSize), data);
        EXPECT_EQ (byFileSize, size);
    }
    // The lookup compares hashes only, so the names must not collide.
    EXPECT_EQ (hashes.size(), std::size (resources));
}

TEST (EmbeddedResources, LookupByNameComparesTheNameHash)
{
    int deepSize = 0;
    const char* deep = getNamedResource ("Deep_Bass_wav", deepSize);
    ASSERT_NE (deep, nullptr);

    // "wbW" hashes like "wav": 'b' = 'a' + 1 and 'W' = 'v' - 31.
    ASSERT_EQ (nameHash ("Deep_Bass_wbW"), nameHash ("Deep_Bass_wav"));

    struct Case
    {
        const char* name;
        const char* expected;
    };
    // 'b' and 'W' give 98 * 31 + 87 = 3125, the same as 97 * 31 + 118 for 'a' and 'v', so the
    // second name must reach the same data. The name in lower case, the file name, an empty name
    // and null must miss.
    const Case cases[] = {
        { "Deep_Bass_wav", deep },
        { "Deep_Bass_wbW", deep },
        { "deep_bass_wav", nullptr },
        { "Deep Bass.wav", nullptr },
        { "", nullptr },
        { nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "null" : c.name);
        int size = -1;
        EXPECT_EQ (getNamedResource (c.name, size), c.expected);
        // A miss must set the size to 0, not leave the -1 in it.
        EXPECT_EQ (size, c.expected == nullptr ? 0 : deepSize);
    }
}

TEST (EmbeddedResources, FindByFileNameIgnoresCaseOnly)
{
    int deepSize = 0;
    const char* deep = getNamedResource ("Deep_Bass_wav", deepSize);

    struct Case
    {
        const char* fileName;
        const char* expected;
    };
    // Upper and lower case are equal here, but the extension and the space have to be there. The
    // generated name with underscores is no file name and must miss.
    const Case cases[] = {
        { "deep bass.WAV", deep },
        { "Deep Bass.wav", deep },
        { "Deep Bass", nullptr },
        { "Deep_Bass_wav", nullptr },
        { "DeepBass.wav", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fileName);
        int size = -1;
        EXPECT_EQ (findResourceByFileName (c.fileName, size), c.expected);
        EXPECT_EQ (size, c.expected == nullptr ? 0 : deepSize);
    }
}

TEST (EmbeddedResources, NaturalCompare)
{
    struct Case
    {
        const char* a;
        const char* b;
        // The exact result, -1, 0 or 1, not just its sign.
        int expected;
    };
    // Digit runs compare as numbers, so 2 comes before 10, and 1 equals 01. The two longest runs
    // have 23 and 24 digits, too many for a 64-bit integer, so the comparison can't rest on
    // converting them to one.
    const Case cases[] = {
        { "BASS 2", "bass 10", -1 },
        { "UKG", "ukg", 0 },
        { "A1", "A01", 0 },
        { "AB", "A", 1 },
        { "A", "AB", -1 },
        { "5TH BASS", "DEEP BASS", -1 },
        { "", "", 0 },
        { "", "A", -1 },
        { "x10", "x9", 1 },
        { "a007b", "a7c", -1 },  // equal numbers, then the text after them decides
        { "a000", "a", 1 },      // a run of zeros is still a number
        { "v99999999999999999999999", "v100000000000000000000000", -1 },
        { "1a", "a", -1 },       // a digit against a letter compares by character code
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " | " + c.b);
        EXPECT_EQ (naturalCompare (c.a, c.b), c.expected);
        // Swapping the arguments must flip the result, and naturalLess must agree with it, as a
        // sort needs a consistent order.
        EXPECT_EQ (naturalCompare (c.b, c.a), -c.expected);
        EXPECT_EQ (naturalLess (c.a, c.b), c.expected < 0);
    }
}

TEST (EmbeddedResources, SoundListHoldsTheSixBassSamplesInNaturalOrder)
{
    const juce::StringArray expectedNames { "5TH BASS", "DEEP BASS", "HARMONIC BASS", "KNOCK BASS", "LATELY BASS", "UKG BASS" };
    const char* const fileNames[] = { "5th Bass.wav", "Deep Bass.wav", "Harmonic Bass.wav",
                                      "Knock Bass.wav", "Lately Bass.wav", "UKG Bass.wav" };

    EXPECT_EQ (soundNames(), expectedNames);
    EXPECT_EQ (soundNames().indexOf ("DEEP BASS"), 1);
    // Both calls must return the same object, not a list built anew for each caller.
    EXPECT_EQ (&soundList(), &soundList());

    const auto& list = soundList();
    // An assertion, since the loop indexes fileNames with the positions of the list.
    ASSERT_EQ (list.size(), std::size (fileNames));
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE (fileNames[i]);
        int size = 0;
        EXPECT_EQ (list[i].name, expectedNames[static_cast<int> (i)]);
        // The entry has to point at the embedded bytes themselves, not at a copy.
        EXPECT_EQ (list[i].data, findResourceByFileName (fileNames[i], size));
        EXPECT_EQ (list[i].size, size);
    }
}

TEST (EmbeddedResources, SamplesDecodeInTheirFormats)
{
    struct Case
    {
        const char* name;
        unsigned int bitsPerSample;
        bool isFloat;
        juce::int64 frames;
        bool isDrum;
    };
    const Case cases[] = {
        { "_5th_Bass_wav", 32, true, 81415, false },
        { "Deep_Bass_wav", 16, false, 81415, false },
        { "Harmonic_Bass_wav", 16, false, 81415, false },
        { "Knock_Bass_wav", 16, false, 651323, false },
        { "Lately_Bass_wav", 16, false, 162831, false },
        { "UKG_Bass_wav", 16, false, 651323, false },
        { "QZRCLAP909_wav", 16, false, 20354, true },
        { "QZRHATK909_wav", 16, false, 20354, true },
        { "QZRKICK909_wav", 16, false, 20354, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = 0;
        const char* data = getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr);
        const auto reader = readerFor (data, size);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ (reader->usesFloatingPointData, c.isFloat);
        // The buffer and the checks below are sized from the table, so the real length has to
        // match first.
        ASSERT_EQ (reader->lengthInSamples, c.frames);

        const int frames = static_cast<int> (c.frames);
        juce::AudioBuffer<float> audio (2, frames);
        ASSERT_TRUE (reader->read (&audio, 0, frames, 0, true, true));

        // One hit or one note with an immediate attack that dies away before the sample ends.
        const float peak = audio.getMagnitude (0, frames);
        // At 44100 Hz, 220 frames are about 5 ms and 441 frames are 10 ms.
        const int onsetFrames = c.isDrum ? 220 : 441;
        EXPECT_GT (peak, 0.5f);
        EXPECT_LE (peak, 1.0f);
        EXPECT_GT (audio.getMagnitude (0, onsetFrames), 0.25f * peak);
        // The last tenth: for 20354 frames that is 2035 frames from frame 18319 on. The final 16
        // frames must then stay below 0.01, which is -40 dB of full scale.
        EXPECT_LT (audio.getMagnitude (frames - frames / 10, frames / 10), 0.25f * peak);
        EXPECT_LT (audio.getMagnitude (frames - 16, 16), 0.01f);
    }
}

TEST (EmbeddedResources, ImagesDecodeWithAlpha)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        { "grain_overlay_png", 960, 640 },
        { "knob_face_satin_png", 512, 512 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int size = 0;
        const char* data = getNamedResource (c.name, size);
        ASSERT_NE (data, nullptr);
        // JUCE picks the format from the bytes, and a failure gives an invalid image, hence the
        // check before its size is read.
        const auto image = juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size));
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}
