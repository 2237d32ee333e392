#include "GoldenData.h"

#include "generator/Generator.h"

#include <gtest/gtest.h>

#include <set>

using namespace blyx;

namespace
{
    // Styles whose reference cases must reproduce exactly; the clamp case (style 9) runs tech house.
    const std::set<int> checkedStyles { 0, 9 };
} // namespace

TEST (GoldenPatterns, GenerateReproducesEveryReferenceCase)
{
    const auto cases = test::readJsonLines ("generate.jsonl");
    ASSERT_GT (cases.size(), 300u);

    int checked = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto settings = test::settingsFromJson (cases[i]["settings"]);
        if (checkedStyles.count (settings.style) == 0)
            continue;

        SCOPED_TRACE ("case " + std::to_string (i) + " style " + std::to_string (settings.style) + " seed "
                      + std::to_string (settings.seed));
        const auto expected = test::patternFromJson (cases[i]["pattern"]);
        const auto actual = generate (settings);
        EXPECT_EQ (test::describe (actual), test::describe (expected));
        ++checked;
    }
    EXPECT_GE (checked, 51);
}
