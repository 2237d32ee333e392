#include "editor/Fonts.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

namespace
{
    using namespace qzr;

    // The embedded faces: hhea 968 / -251, usWin 1109 / 453.
    TEST (Fonts, HeightCorrectionIsReadFromEachFaceOwnTables)
    {
        struct Case
        {
            const char* data;
            int size;
        };
        const Case faces[] = {
            {BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize},
            {BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize},
            {BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize},
        };

        for (const auto& face : faces)
            EXPECT_NEAR (Fonts::hheaToWinRatio (face.data, (size_t) face.size), 1219.0f / 1562.0f, 1.0e-6f);
    }

    TEST (Fonts, TablesThatAreMissingOrCutShortGiveNoCorrection)
    {
        const char notAFont[] = "not a font at all";
        EXPECT_EQ (Fonts::hheaToWinRatio (notAFont, sizeof (notAFont)), 1.0f);
        EXPECT_EQ (Fonts::hheaToWinRatio (nullptr, 0), 1.0f);
        // The directory survives but the tables it points at lie past the end.
        EXPECT_EQ (Fonts::hheaToWinRatio (BinaryData::MontserratRegular_ttf, 400), 1.0f);
    }

    // Text measures as it would where a face is scaled by its Windows metrics: an em of
    // height × 1000 / 1562 units, whatever the renderer's own rule.
    TEST (Fonts, TextIsMeasuredAtTheSizeTheLayoutsWereMadeFor)
    {
        const auto font = Fonts::bold (42.0f);
        const float emPixels = 42.0f * 1000.0f / 1562.0f;
        const float width = font.getStringWidthFloat ("BLYX");

        // Montserrat Bold advances: B 765, L 604, Y 676, X 714 units; no kerning pair among them.
        // Scaled by the hhea metrics instead, the word would be 28 % wider.
        const float expected = (765.0f + 604.0f + 676.0f + 714.0f) / 1000.0f * emPixels;
        EXPECT_NEAR (width, expected, 0.01f * expected);
    }

    TEST (Fonts, TheCacheIsSharedWhileHeldAndEachFaceMadeOnce)
    {
        auto first = Fonts::TypefaceCache::instance();
        auto second = Fonts::TypefaceCache::instance();
        EXPECT_EQ (first.get(), second.get());

        auto a = Fonts::regularTypeface();
        auto b = Fonts::regularTypeface();
        EXPECT_EQ (a.get(), b.get());
        EXPECT_NE (a.get(), Fonts::boldTypeface().get());
        EXPECT_EQ (first->typefaces.count (BinaryData::MontserratRegular_ttf), 1u);
    }

    TEST (Fonts, TheCacheGoesWithItsLastHolder)
    {
        std::weak_ptr<Fonts::TypefaceCache> watched;
        {
            auto held = Fonts::TypefaceCache::instance();
            watched = held;
        }
        EXPECT_TRUE (watched.expired());

        // A call made with no cache alive still works; its font keeps its typeface.
        const auto font = Fonts::semiBold (14.0f);
        EXPECT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_TRUE (watched.expired());
    }
} // namespace
