/*
 * Replays stored generator settings and requires each generated pattern to match the stored one,
 * compared as text, then checks that styles 0 to 5 are equally covered.
 */
#include "GoldenData.h"

#include "generator/Generator.h"

#include <gtest/gtest.h>

using namespace blyx;

TEST (GoldenPatterns, GenerateReproducesEveryReferenceCase)
{
    const auto cases = test::readJsonLines ("generate.jsonl");
    ASSERT_EQ (cases.size(), 301u);

    int perStyle[6] = {};
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto settings = test::settingsFromJson (cases[i]["settings"]);
        SCOPED_TRACE ("case " + std::to_string (i) + " style " + std::to_string (settings.style) + " seed "
                      + std::to_string (settings.seed));
        const auto expected = test::patternFromJson (cases[i]["pattern"]);
        EXPECT_EQ (test::describe (generate (settings)), test::describe (expected));
        // 301 cases less 50 for each of six styles leave one with a style outside 0 to 5, which
        // must not index perStyle.
        if (settings.style >= 0 && settings.style < 6)
            ++perStyle[settings.style];
    }
    for (int style = 0; style < 6; ++style)
        EXPECT_EQ (perStyle[style], 50) << style;
}
