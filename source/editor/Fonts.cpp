/*
 * Turns the font files embedded in the binary into JUCE fonts whose text measures the same on
 * every platform. A request picks the embedded bytes, takes their typeface from a shared cache and
 * multiplies the height by a factor worked out from the face's own tables. The cache is held
 * weakly here, so it lasts only while someone else keeps the pointer from instance(); without a
 * holder, each call builds a new one. Typefaces and height factors are both keyed by data address,
 * so the bytes must stay put and unchanged.
 */
#include "editor/Fonts.h"

#include "BinaryData.h"

#include <cstring>

namespace qzr::Fonts
{
    namespace
    {
        struct Face
        {
            const void* data;
            size_t size;
        };

        Face regularFace()
        {
            return {BinaryData::MontserratRegular_ttf, (size_t) BinaryData::MontserratRegular_ttfSize};
        }
        Face semiBoldFace()
        {
            return {BinaryData::MontserratSemiBold_ttf, (size_t) BinaryData::MontserratSemiBold_ttfSize};
        }
        Face boldFace()
        {
            return {BinaryData::MontserratBold_ttf, (size_t) BinaryData::MontserratBold_ttfSize};
        }

        // TrueType stores its numbers high byte first, so they are assembled byte by byte; this
        // also avoids unaligned reads.
        uint32_t readU32 (const uint8_t* p)
        {
            return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | p[3];
        }
        uint16_t readU16 (const uint8_t* p)
        {
            return uint16_t ((p[0] << 8) | p[1]);
        }
        // The same two bytes read as signed: FF 38 is 65336 unsigned but -200 here, which is how
        // hhea stores a descent below the baseline.
        int16_t readS16 (const uint8_t* p)
        {
            return (int16_t) readU16 (p);
        }

        // The offset of a table in the font's directory, or 0 when it is absent or runs past the data.
        size_t findTable (const uint8_t* bytes, size_t size, const char* tag, size_t minimumLength)
        {
            // The directory starts after a 12-byte header, with the table count at byte 4.
            if (size < 12)
                return 0;

            const size_t numTables = readU16 (bytes + 4);

            for (size_t i = 0; i < numTables; ++i)
            {
                // Each directory record takes 16 bytes: tag, checksum, offset and length, four
                // bytes apiece. A record that would end past the data stops the search.
                const size_t entry = 12 + 16 * i;
                if (entry + 16 > size)
                    return 0;

                if (std::memcmp (bytes + entry, tag, 4) != 0)
                    continue;

                const size_t offset = readU32 (bytes + entry + 8);
                const size_t length = readU32 (bytes + entry + 12);
                // The offset is compared with the size before the subtraction, because both are
                // unsigned and size - offset would wrap to a huge number otherwise.
                if (offset == 0 || length < minimumLength || offset > size || size - offset < minimumLength)
                    return 0;
                return offset;
            }

            return 0;
        }

        // The typeface is set first and the corrected height after it, so callers pass the layout
        // height and never apply the factor themselves.
        juce::Font fontOf (const Face& face, float height)
        {
            juce::Font font (typefaceFor (face.data, face.size));
            font.setHeight (height * heightCorrection (face.data, face.size));
            return font;
        }
    } // namespace

    std::shared_ptr<TypefaceCache> TypefaceCache::instance()
    {
        static juce::SpinLock slotLock;
        static std::weak_ptr<TypefaceCache> slot;

        // Looking and creating happen under one lock, so two threads asking at once cannot each
        // end up with their own cache.
        const juce::SpinLock::ScopedLockType lock (slotLock);

        if (auto cache = slot.lock())
            return cache;

        auto cache = std::make_shared<TypefaceCache>();
        slot = cache;
        return cache;
    }

    juce::Typeface::Ptr TypefaceCache::get (const void* data, size_t size)
    {
        // Only the address is compared; the size matters just for the first request, when the
        // typeface is created.
        if (auto found = typefaces.find (data); found != typefaces.end())
            return found->second;

        auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
        typefaces[data] = typeface;
        return typeface;
    }

    juce::Typeface::Ptr typefaceFor (const void* data, size_t size)
    {
        // The returned pointer is reference-counted, so the typeface outlives a cache that is
        // released at the end of this statement.
        return TypefaceCache::instance()->get (data, size);
    }

    juce::Typeface::Ptr regularTypeface()
    {
        return typefaceFor (regularFace().data, regularFace().size);
    }
    juce::Typeface::Ptr semiBoldTypeface()
    {
        return typefaceFor (semiBoldFace().data, semiBoldFace().size);
    }
    juce::Typeface::Ptr boldTypeface()
    {
        return typefaceFor (boldFace().data, boldFace().size);
    }

    juce::Font regular (float height)
    {
        return fontOf (regularFace(), height);
    }
    juce::Font semiBold (float height)
    {
        return fontOf (semiBoldFace(), height);
    }
    juce::Font bold (float height)
    {
        return fontOf (boldFace(), height);
    }

    float hheaToWinRatio (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*> (data);
        if (bytes == nullptr)
            return 1.0f;

        // The minimum lengths cover the last field read below: hhea up to byte 6 + 2 = 8, OS/2 up
        // to byte 76 + 2 = 78.
        const size_t hhea = findTable (bytes, size, "hhea", 8);
        const size_t os2 = findTable (bytes, size, "OS/2", 78);
        if (hhea == 0 || os2 == 0)
            return 1.0f;

        // The hhea descent is negative, so subtracting it adds its depth, while both Windows
        // values are unsigned and simply added. For example, 950 and -250 give 1200, 1000 and 250
        // give 1250, and the ratio is 0.96, so a height of 20 becomes 19.2.
        const int hheaSum = readS16 (bytes + hhea + 4) - readS16 (bytes + hhea + 6);
        const int winSum = readU16 (bytes + os2 + 74) + readU16 (bytes + os2 + 76);
        if (hheaSum <= 0 || winSum <= 0)
            return 1.0f;

        return (float) hheaSum / (float) winSum;
    }

    float heightCorrection (const void* data, size_t size)
    {
#if JUCE_WINDOWS
        juce::ignoreUnused (data, size);
        return 1.0f;
#else
        // Parsed once per face: the tables never change while the process runs.
        static std::map<const void*, float> ratios;
        static juce::SpinLock ratiosLock;
        const juce::SpinLock::ScopedLockType lock (ratiosLock);

        if (auto found = ratios.find (data); found != ratios.end())
            return found->second;

        const float ratio = hheaToWinRatio (data, size);
        ratios[data] = ratio;
        return ratio;
#endif
    }
} // namespace qzr::Fonts
