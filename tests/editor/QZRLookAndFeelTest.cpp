/*
 * Draws widgets through one look-and-feel into off-screen images and judges it by the pixels,
 * fonts and bounds that come back. Some tests snapshot a real component that has the look
 * attached; others call a draw method directly through drawInto and so choose its states and sizes
 * freely. Dark mode is a flag that reaches the colours when the palette is applied, so tests that
 * cover both themes go through setTheme. Many pixel checks allow a tolerance because edges are
 * antialiased.
 */
#include "editor/QZRLookAndFeel.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace qzr;
    using blyx::test::colourNear;
    using blyx::test::expectPixels;
    using blyx::test::snapshot;

    constexpr juce::uint32 accent = 0xffdc9636;

    // gtest builds a new fixture for each test, so a theme set in one cannot leak into the next. A
    // test without setTheme sees the look as its constructor left it.
    class QZRLookAndFeelTest : public ::testing::Test
    {
    protected:
        // Both calls are needed, in this order: the flag decides which palette applyPalette
        // writes, and setting it leaves the current colours as they were.
        void setTheme (bool dark)
        {
            laf.setDarkMode (dark);
            laf.applyPalette();
        }

        QZRLookAndFeel laf;
    };

    juce::Image drawInto (int width, int height, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    // The RGB of a pixel drawn over transparency, whatever its coverage, and how opaque it is.
    ::testing::AssertionResult coloured (const juce::Image& image, juce::Point<float> at, juce::uint32 rgb, int minAlpha = 0x80)
    {
        // Pixel n has its centre at n + 0.5, so half a pixel comes off before rounding: x = 30.2
        // gives 29.7, which rounds to pixel 30, the one that contains it.
        const auto pixel = image.getPixelAt (juce::roundToInt (at.x - 0.5f), juce::roundToInt (at.y - 0.5f));
        // Opacity is tested first because a faint pixel has no dependable RGB: the image stores
        // colour multiplied by alpha, and dividing by a small alpha magnifies the rounding.
        if (pixel.getAlpha() < minAlpha)
            return ::testing::AssertionFailure() << "alpha " << (int) pixel.getAlpha() << " at " << at.toString();
        return colourNear (pixel.withAlpha ((juce::uint8) 0xff), juce::Colour (rgb | 0xff000000u), 8) << " at " << at.toString();
    }

    TEST_F (QZRLookAndFeelTest, PaletteFollowsTheThemeOnlyWhenApplied)
    {
        struct Case
        {
            int colourId;
            juce::uint32 light, dark;
        };
        // The slider's text box text and the label text differ between the themes; the other
        // entries have one value for both.
        const Case cases[] = {
            {juce::ComboBox::backgroundColourId, 0xff161513, 0xff161513},
            {juce::ComboBox::textColourId, 0xffe9dac2, 0xffe9dac2},
            {juce::ComboBox::outlineColourId, 0x00000000, 0x00000000},
            {juce::ComboBox::arrowColourId, 0xff8a8074, 0xff8a8074},
            {juce::ComboBox::buttonColourId, 0xff161513, 0xff161513},
            {juce::PopupMenu::backgroundColourId, 0xff232220, 0xff232220},
            {juce::PopupMenu::textColourId, 0xffe9dac2, 0xffe9dac2},
            {juce::PopupMenu::highlightedBackgroundColourId, 0x38dc9636, 0x38dc9636},
            {juce::PopupMenu::highlightedTextColourId, 0xffe8b55b, 0xffe8b55b},
            {juce::PopupMenu::headerTextColourId, 0xffdc9636, 0xffdc9636},
            {juce::Slider::textBoxTextColourId, 0xff656054, 0xffb4ae9f},
            {juce::Slider::textBoxBackgroundColourId, 0x00000000, 0x00000000},
            {juce::Slider::textBoxOutlineColourId, 0x00000000, 0x00000000},
            {juce::Slider::thumbColourId, 0xffdc9636, 0xffdc9636},
            {juce::Label::textColourId, 0xff656054, 0xffb4ae9f},
        };

        // Dark comes last, so the loop ends with the dark palette applied. The check after it
        // relies on finding the dark label colour.
        for (const bool dark : {false, true})
        {
            setTheme (dark);
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String::toHexString (c.colourId) + (dark ? " dark" : " light"));
                EXPECT_EQ (laf.findColour (c.colourId).getARGB(), dark ? c.dark : c.light);
            }
        }

        // The flag alone changes nothing until the palette is applied again.
        laf.setDarkMode (false);
        EXPECT_EQ (laf.findColour (juce::Label::textColourId).getARGB(), 0xffb4ae9fu);
        laf.applyPalette();
        EXPECT_EQ (laf.findColour (juce::Label::textColourId).getARGB(), 0xff656054u);
    }

    TEST_F (QZRLookAndFeelTest, FontsFollowTheButtonHeightUnlessSizedAndTheKnobValueBox)
    {
        struct Case
        {
            int buttonHeight;
            juce::var fontSize;
            float expectedHeight;
        };
        // A void size means the button has none of its own. The height is then 0.42 of the
        // button's, at most 18: 34 gives 14.28, 20 gives 8.4, and 50 would give 21 but stops at
        // 18. A given size wins whatever the button height, as an int or as a double.
        const Case cases[] = {
            {34, juce::var(), 14.28f},
            {50, juce::var(), 18.0f},
            {20, juce::var(), 8.4f},
            {34, juce::var (11), 11.0f},
            {50, juce::var (11.0), 11.0f},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.buttonHeight) + " px, size " + c.fontSize.toString());
            juce::TextButton button;
            if (! c.fontSize.isVoid())
                button.getProperties().set ("qzrFontSize", c.fontSize);
            const auto font = laf.getTextButtonFont (button, c.buttonHeight);
            const auto expected = Fonts::semiBold (c.expectedHeight);
            // The parts are checked one by one, because comparing whole Font objects would bring
            // in the kerning, which is tested on its own below.
            EXPECT_NEAR (font.getHeight(), expected.getHeight(), 1.0e-4f);
            EXPECT_EQ (font.getTypefacePtr().get(), expected.getTypefacePtr().get());
            EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.08f);
        }

        EXPECT_EQ (laf.getPopupMenuFont(), Fonts::regular (19.5f));
        juce::ComboBox combo;
        EXPECT_EQ (laf.getComboBoxFont (combo), Fonts::regular (19.5f));

        // The value box under a knob is a label the slider owns; any other label keeps its font.
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        // Attaching the look makes the slider build its value box anew, so the label has to be
        // fetched after this call; a pointer taken earlier would dangle.
        slider.setLookAndFeel (&laf);
        auto* valueBox = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (laf.getLabelFont (*valueBox), Fonts::semiBold (24.0f));
        juce::Label plain;
        plain.setFont (juce::Font (13.0f));
        EXPECT_EQ (laf.getLabelFont (plain), juce::Font (13.0f));
        slider.setLookAndFeel (nullptr);
    }

    TEST_F (QZRLookAndFeelTest, SegmentEdgesRoundTheOutsideCornersAndDivideInnerJoins)
    {
        constexpr int w = 60, h = 30;
        constexpr juce::uint32 fill = 0xff808080;
        struct Case
        {
            const char* edge;
            bool leftRounded, rightRounded, divider;
        };
        // The divider belongs to the segment on the left of a join: in a row of left, mid and
        // right, the first two draw one each and right draws none, so both joins are marked once.
        // An unknown name gets square corners and no divider.
        const Case cases[] = {
            {"solo", true, true, false},
            {"left", true, false, true},
            {"mid", false, false, true},
            {"right", false, true, false},
            {"other", false, false, false},
        };

        for (const bool dark : {false, true})
        {
            setTheme (dark);
            // The divider's alpha of 0x59 (89) is halved to 44 and laid over the grey fill. Red
            // goes from 128 to about 110 on dark and 141 on light, far enough from the bare fill
            // for a tolerance of 2 to tell them apart.
            const auto divider = juce::Colour (fill).overlaidWith (juce::Colour (dark ? 0x591d1c1bu : 0x59cac7c0u).withMultipliedAlpha (0.5f));
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.edge) + (dark ? " dark" : " light"));
                juce::TextButton button;
                button.setLookAndFeel (&laf);
                button.setColour (juce::TextButton::buttonColourId, juce::Colour (fill));
                button.getProperties().set ("qzrSegEdge", c.edge);
                button.setBounds (0, 0, w, h);
                const auto image = snapshot (button);

                const auto corner = [] (bool rounded)
                { return rounded ? 0x00000000u : fill; };
                expectPixels (image, {{0, 0, corner (c.leftRounded)}, {0, h - 1, corner (c.leftRounded)}, {w - 1, 0, corner (c.rightRounded)}, {w - 1, h - 1, corner (c.rightRounded)}, {w / 2, h / 2, fill}});
                // Half the divider falls on the button's last column; its ends stop 3 short.
                EXPECT_TRUE (colourNear (image.getPixelAt (w - 1, h / 2), c.divider ? divider : juce::Colour (fill), 2));
                EXPECT_TRUE (colourNear (image.getPixelAt (w - 1, 1), juce::Colour (c.rightRounded ? 0x00000000u : fill), 2));
                button.setLookAndFeel (nullptr);
            }
        }
    }

    TEST_F (QZRLookAndFeelTest, SegmentFillDarkensWhenDownAndBrightensWhenHighlighted)
    {
        // Half transparent, so the cases also show that brightening and darkening keep the alpha
        // of the colour passed in.
        const juce::Colour base (0x80a05020);
        struct Case
        {
            bool highlighted, down;
            juce::Colour expected;
        };
        // Brightening by 0.08 closes part of the gap to 255, and darkening by 0.15 divides the
        // channel: red 160 becomes 255 - 95 / 1.08 = 167 when highlighted and 160 / 1.15 = 139
        // when down. With both flags set, down wins.
        const Case cases[] = {
            {false, false, base},
            {true, false, juce::Colour ((juce::uint8) (255 - (255 - 0xa0) / 1.08f), (juce::uint8) (255 - (255 - 0x50) / 1.08f), (juce::uint8) (255 - (255 - 0x20) / 1.08f), (juce::uint8) 0x80)},
            {false, true, juce::Colour ((juce::uint8) (0xa0 / 1.15f), (juce::uint8) (0x50 / 1.15f), (juce::uint8) (0x20 / 1.15f), (juce::uint8) 0x80)},
            {true, true, juce::Colour ((juce::uint8) (0xa0 / 1.15f), (juce::uint8) (0x50 / 1.15f), (juce::uint8) (0x20 / 1.15f), (juce::uint8) 0x80)},
        };

        juce::TextButton button;
        button.getProperties().set ("qzrSegEdge", "solo");
        button.setBounds (0, 0, 40, 20);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ((int) c.highlighted) + juce::String ((int) c.down));
            const auto image = drawInto (40, 20, [&] (juce::Graphics& g)
                                         { laf.drawButtonBackground (g, button, base, c.highlighted, c.down); });
            EXPECT_TRUE (colourNear (image.getPixelAt (20, 10), c.expected, 2));
        }
    }

    TEST_F (QZRLookAndFeelTest, ButtonWithoutSegmentEdgeDrawsAsTheStandardLook)
    {
        juce::LookAndFeel_V4 standard;
        standard.setColour (juce::ComboBox::outlineColourId, laf.findColour (juce::ComboBox::outlineColourId));

        // This button has no qzrSegEdge property, which is the condition for the look to draw it
        // just as the JUCE look does.
        juce::TextButton button;
        button.setBounds (0, 0, 50, 24);
        const juce::Colour colour (0xff3070a0);
        for (const bool down : {false, true})
        {
            SCOPED_TRACE (down ? "down" : "up");
            const auto ours = drawInto (50, 24, [&] (juce::Graphics& g)
                                        { laf.drawButtonBackground (g, button, colour, false, down); });
            const auto theirs = drawInto (50, 24, [&] (juce::Graphics& g)
                                          { standard.drawButtonBackground (g, button, colour, false, down); });
            // Mismatches are counted and asserted once, so a broken drawing gives one failure with
            // the number of wrong pixels instead of up to 1200 messages.
            int differing = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 50; ++x)
                    differing += ours.getPixelAt (x, y) != theirs.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
    }

    // The default rotary travel: 1.2 pi to 2.8 pi, clockwise from 12 o'clock.
    struct KnobFixture
    {
        // The bounds are square, which at and radius rely on: they use the width for both axes.
        // The default size puts the centre at (60, 60).
        explicit KnobFixture (QZRLookAndFeel& laf, int size = 120)
        {
            slider.setLookAndFeel (&laf);
            slider.setRange (0.0, 1.0);
            slider.setBounds (0, 0, size, size);
        }
        ~KnobFixture() { slider.setLookAndFeel (nullptr); }

        juce::Image paintAt (double value)
        {
            slider.setValue (value, juce::dontSendNotification);
            return snapshot (slider);
        }

        // Angles run clockwise from the top and y grows downwards, hence sine for x and minus
        // cosine for y. At size 120, angle pi / 2 and radius 56 give (116, 60).
        juce::Point<float> at (float angle, float radius) const
        {
            const float centre = (float) slider.getWidth() / 2.0f;
            return {centre + radius * std::sin (angle), centre - radius * std::cos (angle)};
        }

        // Leaves 4 pixels free on each side, so a size of 120 gives 56. Sampling points are given
        // as fractions of this radius.
        float radius() const { return ((float) slider.getWidth() - 8.0f) / 2.0f; }

        // Must stay declared before start and end, whose initialisers read it: members are
        // initialised in the order of declaration.
        juce::Slider slider{juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox};
        const float start = slider.getRotaryParameters().startAngleRadians;
        const float end = slider.getRotaryParameters().endAngleRadians;
    };

    TEST_F (QZRLookAndFeelTest, KnobPointerLiesOnTheFirstAndLastTick)
    {
        KnobFixture knob (laf);
        const float R = knob.radius();
        struct Case
        {
            double value;
            float pointerAngle, otherEnd;
        };
        // Each value is paired with the opposite end as well, which must be bare; that catches a
        // travel that runs backwards.
        const Case cases[] = {{0.0, knob.start, knob.end}, {1.0, knob.end, knob.start}};

        for (const bool dark : {false, true})
        {
            setTheme (dark);
            const juce::uint32 tick = dark ? 0x8a8478 : 0x6b665c;
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.value) + (dark ? " dark" : " light"));
                const auto image = knob.paintAt (c.value);
                // With a radius of 56 these lie about 11, 22 and 32 pixels out, on the pointer's
                // middle line, where an alpha of 0xf0 or more is expected.
                for (const float r : {0.2f, 0.4f, 0.58f})
                {
                    EXPECT_TRUE (coloured (image, knob.at (c.pointerAngle, r * R), accent, 0xf0));
                    EXPECT_FALSE (coloured (image, knob.at (c.otherEnd, r * R), accent, 0xf0));
                }
                // The stroke is 0.1 R wide: a small turn either way leaves it.
                EXPECT_FALSE (coloured (image, knob.at (c.pointerAngle + 0.2f, 0.45f * R), accent, 0xf0));
                // At 0.45 R, about 25 pixels out, 0.2 radians is a step of 5 pixels sideways, past
                // the 2.8 pixels of half the stroke.
                EXPECT_FALSE (coloured (image, knob.at (c.pointerAngle - 0.2f, 0.45f * R), accent, 0xf0));

                // Scale ticks: both ends and the middle, none between them.
                for (const float angle : {knob.start, knob.end, knob.start + (knob.end - knob.start) / 2.0f})
                    EXPECT_TRUE (coloured (image, knob.at (angle, 0.985f * R), tick));
                // 0.08 radians is about 4.4 pixels along the scale from the first tick, so a tick
                // drawn too wide would show here.
                EXPECT_EQ (image.getPixelAt (juce::roundToInt (knob.at (knob.start + 0.08f, 0.985f * R).x - 0.5f),
                                             juce::roundToInt (knob.at (knob.start + 0.08f, 0.985f * R).y - 0.5f))
                               .getAlpha(),
                           0);
                // The face is opaque at the centre, and nothing is drawn outside the scale.
                EXPECT_EQ (image.getPixelAt (60, 60).getAlpha(), 255);
                expectPixels (image, {{0, 0, 0}, {119, 119, 0}, {60, 0, 0}});
            }
        }
    }

    TEST_F (QZRLookAndFeelTest, KnobCentreTickOnlyWhenAsked)
    {
        KnobFixture knob (laf);
        // Halfway through the travel is 2 pi, straight up, so this is (60, 4), at the full radius
        // of the scale.
        const auto top = knob.at (knob.start + (knob.end - knob.start) / 2.0f, knob.radius());

        // No theme is set, and the tick expected here is the light one. Value 0 keeps the pointer
        // away from the top.
        const auto plain = knob.paintAt (0.0);
        EXPECT_TRUE (coloured (plain, top, 0x6b665c));
        // The property is read while painting, so the same slider shows the change in its next
        // snapshot.
        knob.slider.getProperties().set ("centreTick", true);
        const auto marked = knob.paintAt (0.0);
        EXPECT_TRUE (coloured (marked, top, accent, 0xf0));
    }

    TEST_F (QZRLookAndFeelTest, KnobTooSmallForAScaleShrinksToItsCentre)
    {
        struct Case
        {
            int width, height;
        };
        // The margins of 4 on each side use up a size of 8 and would turn 6 or 0 negative, so the
        // drawing has to cope with a radius of zero or less.
        const Case cases[] = {{8, 8}, {8, 100}, {100, 6}, {0, 0}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&laf);
            // The image needs at least one pixel each way, while the draw call still receives the
            // true size, zero included.
            const auto image = drawInto (juce::jmax (c.width, 1), juce::jmax (c.height, 1), [&] (juce::Graphics& g)
                                         { laf.drawRotarySlider (g, 0, 0, c.width, c.height, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                                                 2.8f * juce::MathConstants<float>::pi, slider); });
            // At most the pointer's round cap stays, a couple of pixels about the centre.
            const juce::Point<int> centre{4 + juce::jmax (c.width - 8, 0) / 2, 4 + juce::jmax (c.height - 8, 0) / 2};
            // For 8 × 100 the centre is (4, 50) and for 100 × 6 it is (50, 4), since a negative
            // rest counts as zero. The first visible pixel more than 3 away ends the test.
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (centre.getDistanceFrom ({x, y}) > 3)
                        ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            slider.setLookAndFeel (nullptr);
        }
    }

    struct ToggleProbe
    {
        juce::Rectangle<int> boxPixels, tickPixels, textPixels;
        // Antialiased glyph edges are fainter than the text colour, so the highest alpha found
        // tells how strongly the text was drawn.
        int maxTextAlpha = 0;
    };

    // Where each of the three colours landed: the box outline, the tick and the text.
    ToggleProbe probeToggle (const juce::Image& image)
    {
        ToggleProbe probe;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Drops the faint fringe of antialiased edges, which could otherwise widen an area
                // by a pixel.
                if (p.getAlpha() < 0x30)
                    continue;
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                // Depends on the caller painting the box pure green, the tick pure red and the
                // text pure blue. Green is tested first, so a mixed pixel with strong green counts
                // as box.
                auto& area = p.getGreen() > 0x80 ? probe.boxPixels : p.getRed() > 0x80 ? probe.tickPixels
                                                                                       : probe.textPixels;
                area = area.isEmpty() ? pixel : area.getUnion (pixel);
                if (&area == &probe.textPixels)
                    probe.maxTextAlpha = juce::jmax (probe.maxTextAlpha, (int) p.getAlpha());
            }
        return probe;
    }

    TEST_F (QZRLookAndFeelTest, ToggleBlockIsCentredWithBoxThenGapThenText)
    {
        struct Case
        {
            const char* text;
            int width;
            bool on, enabled;
        };
        const Case cases[] = {
            {"Sync", 200, false, true},
            {"Sync", 200, true, true},
            {"Sync", 200, true, false},
            // Narrower than its block by 16: the box starts 8 left of the button's edge.
            {"Follow the host", 0, true, true},
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.text) + " " + juce::String (c.width) + (c.on ? " on" : " off") + (c.enabled ? "" : " disabled"));
            // 26 is the 19-pixel box plus the 7-pixel gap. Measuring the text here makes the
            // expected positions follow the real glyph widths.
            const float blockWidth = Fonts::regular (17.0f).getStringWidthFloat (c.text) + 26.0f;
            const int width = c.width > 0 ? c.width : juce::roundToInt (blockWidth) - 16;
            // The block stays centred even when it does not fit: with a button 16 narrower than
            // the block, left comes out at about -8.
            const float left = (float) width / 2.0f - blockWidth / 2.0f;

            juce::ToggleButton button (c.text);
            button.setLookAndFeel (&laf);
            button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff00ff00));
            button.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff0000));
            button.setColour (juce::ToggleButton::textColourId, juce::Colour (0xff0000ff));
            button.setToggleState (c.on, juce::dontSendNotification);
            button.setEnabled (c.enabled);
            button.setBounds (0, 0, width, 40);
            const auto probe = probeToggle (snapshot (button));
            // The outline straddles the box's edges (y 10.5 and 29.5) by half a pixel each way.
            EXPECT_EQ (probe.boxPixels.getY(), 10);
            EXPECT_EQ (probe.boxPixels.getBottom(), 30);
            // With left at -8 the outline would begin at -8.5 but is cut at the button's edge, so
            // the first pixel seen is 0; the right side ends at ceil (11.5) = 12.
            EXPECT_EQ (probe.boxPixels.getX(), juce::jmax (0, (int) std::floor (left - 0.5f)));
            EXPECT_EQ (probe.boxPixels.getRight(), (int) std::ceil (left + 19.5f));

            EXPECT_EQ (probe.tickPixels.isEmpty(), ! c.on);
            if (c.on)
            {
                EXPECT_GE (probe.tickPixels.getX(), (int) std::floor (left + 2.0f));
                EXPECT_LE (probe.tickPixels.getRight(), (int) std::ceil (left + 17.0f));
                EXPECT_GE (probe.tickPixels.getY(), 12);
                EXPECT_LE (probe.tickPixels.getBottom(), 28);
            }

            ASSERT_FALSE (probe.textPixels.isEmpty());
            // The text starts after the 19-pixel box and the 7-pixel gap, less its side bearing.
            EXPECT_GE (probe.textPixels.getX(), (int) std::floor (left + 26.0f) - 1);
            EXPECT_LE (probe.textPixels.getX(), (int) std::floor (left + 26.0f) + 2);
            // Normally the block's end is the limit. In the narrow case the block runs about 8
            // pixels past the button, so the button's width takes over.
            EXPECT_LE (probe.textPixels.getRight(), juce::jmin (width, (int) std::ceil (left + blockWidth) + 1));
            EXPECT_GE (probe.textPixels.getY(), 10);
            EXPECT_LE (probe.textPixels.getBottom(), 30);
            // Only the text fades when disabled; the box keeps its colour.
            if (c.enabled)
                EXPECT_EQ (probe.maxTextAlpha, 255);
            else
                EXPECT_NEAR (probe.maxTextAlpha, 128, 2);
            button.setLookAndFeel (nullptr);
        }
    }

    // A tooltip is as wide as its longest line; past the cap, or the window it shows in, the
    // text wraps within the tooltip instead of being cut.
    TEST_F (QZRLookAndFeelTest, TooltipIsAsWideAsItsLongestLineUpToTheCap)
    {
        const auto longLine = juce::String::repeatedString ("Pushes the offbeat 16ths late, for shuffle. ", 6).trim();
        struct Case
        {
            juce::String text;
            int parentWidth;
            int lines; // 0: more than the text's own
        };
        const Case cases[] = {
            {"Settings", 760, 1},
            {"A short first line\nand a second, longer than the first", 760, 2},
            {longLine, 760, 0},
            {longLine, 300, 0},
        };
        const juce::Rectangle<int> window{0, 0, 0, 600};
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text.substring (0, 30) + " in " + juce::String (c.parentWidth));
            const auto parent = window.withWidth (c.parentWidth);
            const auto bounds = laf.getTooltipBounds (c.text, {10, 10}, parent);
            EXPECT_TRUE (parent.contains (bounds));
            EXPECT_LE (bounds.getWidth(), QZRLookAndFeel::maxTooltipTextWidth + 14);

            // Laid out again at the width the bounds gave. Were that a fraction too small, a line
            // that should fit would wrap and the one-line case would count 2.
            const auto layout = QZRLookAndFeel::layoutTooltip (c.text, juce::Colours::black, bounds.getWidth());
            const int ownLines = juce::StringArray::fromLines (c.text).size();
            if (c.lines > 0)
                EXPECT_EQ (layout.getNumLines(), c.lines);
            else
                EXPECT_GT (layout.getNumLines(), ownLines);
            EXPECT_GE ((float) bounds.getHeight(), layout.getHeight());

            // Tight round the longest line, which no line passes.
            float longest = 0.0f;
            for (int i = 0; i < layout.getNumLines(); ++i)
                longest = juce::jmax (longest, layout.getLine (i).getLineBoundsX().getLength());
            EXPECT_LE (longest, (float) bounds.getWidth() - 14.0f + 0.01f);
            // The text is rounded up and 14 pixels of padding are added: a longest line of 100.3
            // pixels would give 101 + 14 = 115. Rounding down would leave the text too little
            // room.
            EXPECT_EQ (bounds.getWidth(), (int) std::ceil (longest) + 14);
        }
    }
} // namespace
