#include "MidiAnalysis.h"

#include "BoundedFileRead.h"
#include "MusicalTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace blyx
{
    namespace
    {
        constexpr double defaultTicksPerQuarter = 960.0;
        constexpr size_t noSoundingNote = static_cast<size_t> (-1);

        double ticksPerQuarterOf (const juce::MidiFile& file)
        {
            const auto format = static_cast<int16_t> (file.getTimeFormat());
            double ticks = format;
            if (format <= 0)
            {
                // SMPTE timing: a quarter note is counted as half a second.
                const int framesPerSecond = -(format >> 8);
                const int ticksPerFrame = format & 0xff;
                ticks = framesPerSecond * ticksPerFrame * 0.5;
            }
            return ticks > 0.0 ? ticks : defaultTicksPerQuarter;
        }

        // Ticks of a hostile file can lie far beyond the int range; such positions are off the
        // grid anyway, so they are held back before rounding.
        int gridIndex (double steps)
        {
            return static_cast<int> (roundHalfAway (std::clamp (steps, -1.0e9, 1.0e9)));
        }

        SourceModel modelFromBytes (const juce::MemoryBlock& data, const juce::String& name)
        {
            SourceModel model;
            model.name = cappedSourceName (name);
            if (data.getSize() > static_cast<size_t> (maxMidiFileBytes))
                return model;

            // Notes are paired by collectMidiNotes: JUCE's own pairing takes quadratic time on a
            // track of repeated note-ons.
            juce::MemoryInputStream input (data, false);
            juce::MidiFile file;
            if (! file.readFrom (input, false))
                return model;

            return buildSourceModel (file, name);
        }
    } // namespace

    bool isLoadableMidiFile (const juce::File& file)
    {
        const auto fullPath = file.getFullPathName();
        if (fullPath.isEmpty())
            return false;

#if JUCE_WINDOWS
        const std::filesystem::path path (fullPath.toWideCharPointer());
#else
        const std::filesystem::path path (fullPath.toStdString());
#endif
        std::error_code error;
        if (! std::filesystem::is_regular_file (std::filesystem::status (path, error)) || error)
            return false;

        const auto size = std::filesystem::file_size (path, error);
        return ! error && size >= 1 && size <= static_cast<std::uintmax_t> (maxMidiFileBytes);
    }

    SourceModel loadSourceModel (const juce::File& file)
    {
        const auto name = file.getFileNameWithoutExtension();
        // The check by path spares a pipe even a moment's open (which would wake a writer
        // waiting on it); the read checks again what it opened, since the path may name
        // something else by then.
        if (isLoadableMidiFile (file))
        {
            const auto read = readBoundedRegularFile (file, 1, maxMidiFileBytes);
            if (read.status == FileReadStatus::ok)
                return modelFromBytes (read.data, name);
        }

        SourceModel model;
        model.name = cappedSourceName (name);
        return model;
    }

    SourceModel loadSourceModel (juce::InputStream& stream, const juce::String& name)
    {
        juce::MemoryBlock data;
        stream.readIntoMemoryBlock (data, static_cast<juce::pointer_sized_int> (maxMidiFileBytes + 1));
        return modelFromBytes (data, name);
    }

    CollectedNotes collectMidiNotes (const juce::MidiFile& file)
    {
        CollectedNotes result;
        result.ticksPerQuarter = ticksPerQuarterOf (file);
        const double eighth = result.ticksPerQuarter * 0.5;
        const double sixteenth = result.ticksPerQuarter * 0.25;
        auto& notes = result.notes;

        // The last note collected on each channel and note number; notes pair within their
        // track only, so an entry from an earlier track counts as silent.
        std::array<size_t, 16 * 256> sounding;
        sounding.fill (noSoundingNote);

        for (int t = 0; t < file.getNumTracks(); ++t)
        {
            const size_t trackStart = notes.size();

            for (const auto* event : *file.getTrack (t))
            {
                const auto& m = event->message;
                const bool on = m.isNoteOn();
                if (! on && ! m.isNoteOff())
                    continue;

                auto& current = sounding[static_cast<size_t> ((m.getChannel() - 1) * 256 + m.getNoteNumber())];
                if (current != noSoundingNote && current >= trackStart)
                {
                    auto& ended = notes[current];
                    ended.length = m.getTimeStamp() - ended.start;
                    if (ended.length <= 0.0)
                        ended.length = sixteenth;
                    current = noSoundingNote;
                }

                if (on)
                {
                    CollectedNote n;
                    n.start = m.getTimeStamp();
                    n.length = eighth;
                    n.note = m.getNoteNumber();
                    n.velocity = std::clamp (static_cast<int> (m.getVelocity()), 1, 127);
                    current = notes.size();
                    notes.push_back (n);
                }
            }
        }

        std::stable_sort (notes.begin(), notes.end(), [] (const CollectedNote& a, const CollectedNote& b)
                          { return a.start != b.start ? a.start < b.start : a.note < b.note; });
        // No cap: the extent and the grid depend on every note, and a file within the size
        // limit holds at most about 1.4 million of them, which sort in well under a second.
        return result;
    }

    SourceModel buildSourceModel (const juce::MidiFile& file, const juce::String& name)
    {
        SourceModel model;
        model.name = cappedSourceName (name);

        const auto collected = collectMidiNotes (file);
        const auto& collectedNotes = collected.notes;
        const double sixteenth = collected.ticksPerQuarter * 0.25;
        if (collectedNotes.empty() || ! (sixteenth > 0.0))
            return model;

        // The grid starts at the 4/4 bar of the first note, whatever the file's metre.
        const double firstBar = std::floor (collectedNotes.front().start / (sixteenth * 16.0));
        const double origin = firstBar * sixteenth * 16.0;

        double extent = 0.0;
        for (const auto& n : collectedNotes)
            extent = std::max (extent, n.length + n.start - origin);

        const double stepCount = std::ceil (extent / sixteenth - 0.001);
        if (! (stepCount > 0.0))
            return model;

        model.bars = stepCount <= 16.0 ? 1 : (stepCount <= 32.0 ? 2 : 4);
        const int gridSteps = model.bars * 16;

        std::vector<SourceNote> kept;
        for (const auto& n : collectedNotes)
        {
            SourceNote s;
            s.step = gridIndex ((n.start - origin) / sixteenth);
            if (s.step < 0 || s.step >= gridSteps)
                continue;

            s.length = std::clamp (gridIndex (n.length / sixteenth), 1, gridSteps);
            s.note = std::clamp (n.note, 0, 127);
            s.velocity = n.velocity;
            kept.push_back (s);
        }

        if (kept.empty())
            return model;

        // On a chord or an overlap the lowest pitch stays.
        std::stable_sort (kept.begin(), kept.end(), [] (const SourceNote& a, const SourceNote& b)
                          { return a.step != b.step ? a.step < b.step : a.note < b.note; });
        for (const auto& s : kept)
            if (model.notes.empty() || model.notes.back().step != s.step)
                model.notes.push_back (s);

        model.lowestNote = lowestNoteOf (model.notes);
        model.key = detectKey (model.notes);
        model.scale = detectScale (model.notes, model.key);
        model.computeStatistics();
        model.valid = true;
        return model;
    }
} // namespace blyx
