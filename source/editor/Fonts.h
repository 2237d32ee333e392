#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

namespace qzr::Fonts
{
    // The typefaces made from the embedded faces, keyed by the address of their data. One
    // cache is shared by every look-and-feel alive; it owns the typefaces, never the data.
    struct TypefaceCache
    {
        static std::shared_ptr<TypefaceCache> instance();

        juce::Typeface::Ptr get (const void* data, size_t size);

        std::map<const void*, juce::Typeface::Ptr> typefaces;
    };

    juce::Typeface::Ptr typefaceFor (const void* data, size_t size);

    juce::Typeface::Ptr regularTypeface();
    juce::Typeface::Ptr semiBoldTypeface();
    juce::Typeface::Ptr boldTypeface();

    // Heights are those the layouts were drawn for, where a face is scaled by its Windows
    // ascent + descent. Where the renderer scales by the hhea metrics instead (FreeType), the
    // height handed to JUCE is corrected by the face's own ratio, so text measures the same.
    juce::Font regular (float height);
    juce::Font semiBold (float height);
    juce::Font bold (float height);

    // hhea (ascent + descent) / (usWinAscent + usWinDescent) read from a TrueType face's own
    // tables; 1 when either table is missing or implausible.
    float hheaToWinRatio (const void* data, size_t size);

    // The factor by which a height is multiplied before it reaches JUCE for this face: the
    // ratio above where the platform scales by hhea, 1 where it scales by the Windows metrics.
    float heightCorrection (const void* data, size_t size);
} // namespace qzr::Fonts
