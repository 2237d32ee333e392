// The canvas of the editor window: where every widget sits, and what is painted between them.

#include "editor/BlyxAudioProcessorEditor.h"
#include "editor/Palette.h"
#include "editor/EditorText.h"
#include "editor/Fonts.h"

namespace blyx
{
    namespace
    {
        // The colours that differ between the dark and the light theme, as ARGB. The accent and
        // card colours below are shared by both.
        struct CanvasPalette
        {
            juce::uint32 base, gradientTop, gradientBottom, ink, separator, credit, frame;
        };

        // The values are matched to the fields by position, so a field added to the struct must be
        // added at the same place in both lists.
        constexpr CanvasPalette darkCanvas{0xff1d1c1b, 0xff31302f, 0xff1a1918, palette::inkText (true), 0xff2a2826, 0xffb4ae9f, 0xff413f3d};
        constexpr CanvasPalette lightCanvas{0xffcac7c0, 0xffceccc5, 0xffb7b4ae, palette::inkText (false), 0xffaba691, 0xff656054, 0xff8e897f};

        const CanvasPalette& canvasPalette (bool dark)
        {
            return dark ? darkCanvas : lightCanvas;
        }

        constexpr juce::uint32 accent = palette::accent;
        constexpr juce::uint32 cardFill = palette::panelFill;
        constexpr juce::uint32 cardOutline = palette::panelOutline;
        constexpr juce::uint32 cardCaption = palette::mutedText;
        constexpr juce::uint32 seedText = palette::creamText;
        // The alpha byte 0x1a is 26 of 255, about a tenth, so the widgets stay visible through the
        // tint.
        constexpr juce::uint32 dropTint = 0x1adc9636;

        constexpr int margin = 20;
        constexpr int logoAreaMaxWidth = 400;
        constexpr int seedCardWidth = 230;

#if BLYX_FX
        constexpr const char* tagline = "BASSLINES ON TAP. LIVE MIDI OUT.";
#else
        constexpr const char* tagline = "BASSLINES ON TAP";
#endif
    } // namespace

    // The text becomes a single path, so that fill, outline and rotation all work on the same
    // shape. The caller sets the colour beforehand, and both the fill and the stroke use it.
    void drawStrokedText (juce::Graphics& g, const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                          juce::Justification justification, float strokeWidth, float angleDegrees)
    {
        juce::GlyphArrangement glyphs;
        // One line at a minimum horizontal scale of 1 keeps the glyphs from being squeezed to fit
        // the area.
        glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                              justification, 1, 1.0f);

        juce::Path path;
        glyphs.createPath (path);

        if (std::abs (angleDegrees) > 0.01f)
        {
            // The centre is that of the glyphs, not of the area: left-aligned text in a wide area
            // would otherwise swing about a distant point and move up or down.
            const auto centre = path.getBounds().getCentre();
            path.applyTransform (juce::AffineTransform::rotation (angleDegrees * 0.017453292f, centre.x, centre.y));
        }

        g.fillPath (path);
        // The stroke is centred on the outline, so a width of 3.8 thickens each glyph by 1.9 on
        // its outer side.
        g.strokePath (path, juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Places the widgets from top to bottom by cutting strips off one rectangle, so the order of
    // the cuts is the order on screen. It also stores the areas that the paint methods read, and
    // must run again when shownView.sourceInUse changes or a widget is created. Widgets held by
    // pointer are tested for null, so it can run before they exist.
    void BlyxAudioProcessorEditor::layoutContent()
    {
        const int W = content.getWidth();
        const int H = content.getHeight();
        const int b = juce::jmax (W - 2 * margin, 0);
        const bool sourceInUse = shownView.sourceInUse;

        // Both panels cover the whole canvas, so while open they lie over everything that is
        // placed below.
        if (settingsPanel != nullptr)
            settingsPanel->setBounds (0, 0, W, H);
        if (rollBank != nullptr)
            rollBank->setBounds (0, 0, W, H);

        // The fixed offsets follow the seed card that paintContent draws. At a width of 760 the
        // card starts at x = 510, and the gear spans 464 to 498, leaving a gap of 12.
        gearButton.setBounds (W - 296, 34, 34, 34);
#if ! BLYX_FX
        muteGlyph.setBounds (W - 191, 25, 24, 18);
        followGlyph.setBounds (W - 164, 25, 24, 18);
#endif
        {
            int i = 0;
            // The step of 27 is a glyph of 24 plus a gap of 3. At a width of 760 the four start at
            // 623, 650, 677 and 704, and the last ends at 728, the card's inner text edge.
            for (auto* glyph : {&previousRollGlyph, &nextRollGlyph, &saveRollGlyph, &savedRollsGlyph})
                glyph->setBounds (W - 137 + 27 * i++, 25, 24, 18);
        }
        // This matches the rectangle in which paintContent draws the seed: x = 522, y = 43, 206
        // wide and 25 high. If one moves, the other must too.
        seedHitArea.setBounds (W - 238, 43, 206, 25);
        if (seedField != nullptr)
            seedField->setBounds (W - 240, 42, 210, 25);

        auto body = juce::Rectangle<int> (0, 0, W, H);
        // For a height of 672 the cuts leave y = 124 to 626. The strips below use exactly that
        // when there are two rows of selectors, so a taller strip pushes the last row over the
        // footer line.
        body.removeFromTop (112);
        body.removeFromBottom (46);
        body.removeFromTop (12);
        body = body.withX (margin).withWidth (b);

        // The roll gives up just what the source bar takes: 142 + 6 + 28 = 176. Everything beneath
        // therefore stays at the same height with or without a source.
        pianoRoll.setBounds (body.removeFromTop (sourceInUse ? 142 : 176));

        if (sourceInUse)
        {
            body.removeFromTop (6);
            sourceBarArea = body.removeFromTop (28);
            // The bar is cut from the right, and the name gets what is left. With 720 to share, 24
            // + 6 + 46 + 150 + 8 are taken and 486 remain.
            auto bar = sourceBarArea;
            const auto forgetCell = bar.removeFromRight (24);
            forgetFileGlyph.setBounds (forgetCell.getX() + (24 - 22) / 2, bar.getY() + (28 - 22) / 2, 22, 22);
            bar.removeFromRight (6);
            varyValueArea = bar.removeFromRight (46);
            varySlider.setBounds (bar.removeFromRight (150));
            bar.removeFromRight (8);
            sourceNameArea = bar;
        }
        else
        {
            // An empty area makes paintSourceBar return early. The slider and the forget glyph
            // simply keep their last bounds.
            sourceBarArea = {};
            sourceNameArea = {};
        }

        body.removeFromTop (16);
        auto row = body.removeFromTop (54);
        {
            const auto styleCell = row.removeFromLeft (180);
            if (styleSelector != nullptr)
                styleSelector->setBounds (styleCell);
            row.removeFromLeft (10);
            newSeedButton.setBounds (row.removeFromLeft (120));
            row.removeFromLeft (10);
#if BLYX_FX
            const auto statusCell = row.removeFromLeft (216);
            // The status box takes the 216 that the two buttons and their gap take in the other
            // build (110 + 10 + 96), so the drag area ends up alike in both. It is 38 high in a
            // row of 54, hence 8 down.
            hostStatusArea = {statusCell.getX() + (statusCell.getWidth() - 216) / 2, row.getY() + (54 - 38) / 2, 216, 38};
#else
            previewButton.setBounds (row.removeFromLeft (110));
            row.removeFromLeft (10);
            drumsButton.setBounds (row.removeFromLeft (96));
#endif
            const int dragWidth = juce::jmin (row.getWidth(), 174);
            // The area is aligned to the right margin, not to the last button. Of the 184 left in
            // a 720 row it takes 174, starting at x = 566.
            if (dragArea != nullptr)
                dragArea->setBounds (margin + b - dragWidth, row.getY(), dragWidth, row.getHeight());
        }

        body.removeFromTop (18);
        const auto knobRow = body.removeFromTop (106);
        {
            // At least one is assumed, so that the division below is defined when there are no
            // knobs.
            const int n = juce::jmax ((int) knobs.size(), 1);
            const int c = juce::jmin (b / n, 120);
            // Cells are capped at 120 and the group is centred. Five knobs in 720 take 600 and
            // start at x = 80, while eight get 90 each and fill the row.
            int x = margin + (b - n * c) / 2;
            for (auto& knob : knobs)
            {
                knob->caption.setBounds (x, knobRow.getY(), c, 16);
                knob->slider.setBounds (x + 8, knobRow.getY() + 16, juce::jmax (c - 16, 0), 90);
                x += c;
            }
        }

        body.removeFromTop (12);
        const int cell = b / 3;
        // Rows of up to three, two rows at most: a seventh selector would get no bounds here.
        for (size_t first = 0; first < selectors.size() && first < 6; first += 3)
        {
            const int k = (int) juce::jmin<size_t> (3, selectors.size() - first);
            const auto selectorRow = body.removeFromTop (52);
            body.removeFromTop (8);
            // A short row is centred with the cell width unchanged. With five selectors the second
            // row holds two cells of 240 and starts at x = 140.
            int x = margin + (b - k * cell) / 2;
            for (int i = 0; i < k; ++i, x += cell)
                selectors[first + (size_t) i]->setBounds (x + 8, selectorRow.getY(), juce::jmax (cell - 16, 0), 52);
        }
    }

    // Draws in canvas units whatever the target's resolution, since paintContent sets the scale on
    // the layer it passes in. It has to cover every pixel with opaque colour, because that layer
    // is not cleared first.
    void BlyxAudioProcessorEditor::paintBackground (juce::Graphics& g, int W, int H) const
    {
        const auto& palette = canvasPalette (editorLookAndFeel.isDarkMode());
        juce::ColourGradient background (juce::Colour (palette.gradientTop), 0.0f, 0.0f, juce::Colour (palette.gradientBottom), 0.0f, (float) H, false);
        background.addColour (0.45, juce::Colour (palette.base));
        g.setGradientFill (background);
        g.fillRect (0, 0, W, H);

        if (grainOverlay.isValid())
        {
            // The opacity stays on the graphics context, so it is put back to full after the faint
            // grain is drawn.
            g.setOpacity (0.055f);
            g.drawImage (grainOverlay, juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H), juce::RectanglePlacement::fillDestination);
            g.setOpacity (1.0f);
        }
    }

    // Paints what lies beneath the widgets, back to front: the cached background, the logo and
    // tagline, the seed card, the source bar and last the lines that paintCanvasTop draws.
    void BlyxAudioProcessorEditor::paintContent (juce::Graphics& g)
    {
        const auto& palette = canvasPalette (editorLookAndFeel.isDarkMode());
        const int W = content.getWidth();
        const int H = content.getHeight();
        const int b = juce::jmax (W - 2 * margin, 0);

        {
            // One layer pixel per device pixel, so that the layer is copied rather than resampled.
            const float deviceScale = g.getInternalContext().getPhysicalPixelScaleFactor();
            // At a scale of 1.5 the layer for 760 × 672 is 1140 × 1008. The minimum of 1 keeps the
            // image valid when the canvas has no size yet.
            const int layerWidth = juce::jmax (1, juce::roundToInt ((float) W * deviceScale));
            const int layerHeight = juce::jmax (1, juce::roundToInt ((float) H * deviceScale));
            // Size and theme are what make the layer stale. Anything else that paintBackground
            // comes to depend on needs a test of its own here.
            if (! backgroundLayer.isValid() || backgroundLayer.getWidth() != layerWidth || backgroundLayer.getHeight() != layerHeight || backgroundLayerDark != editorLookAndFeel.isDarkMode())
            {
                backgroundLayer = juce::Image (juce::Image::RGB, layerWidth, layerHeight, false, juce::SoftwareImageType());
                backgroundLayerDark = editorLookAndFeel.isDarkMode();
                juce::Graphics layer (backgroundLayer);
                // The factor is taken from the rounded size, not from deviceScale. At 1.33 the
                // width 1010.8 becomes 1011, and 1011 / 760 fills the last column too.
                layer.addTransform (juce::AffineTransform::scale ((float) layerWidth / (float) juce::jmax (W, 1), (float) layerHeight / (float) juce::jmax (H, 1)));
                paintBackground (layer, W, H);
            }
            // The inverse of the layer's scale brings it back to canvas units, and the context's
            // own scale then cancels it out.
            g.drawImageTransformed (backgroundLayer, juce::AffineTransform::scale ((float) W / (float) layerWidth, (float) H / (float) layerHeight));
        }

        auto header = juce::Rectangle<int> (0, 0, W, juce::jmin (H, 112));
        header.removeFromTop (8);
        const int logoWidth = juce::jmin (b, logoAreaMaxWidth);
        const auto logoArea = header.removeFromTop (72).withX (margin).withWidth (logoWidth);
        const auto taglineArea = header.removeFromTop (22).withX (margin).withWidth (logoWidth);

        const auto logoFont = qzr::Fonts::bold (78.0f);
        g.setColour (juce::Colour (palette.ink));
        drawStrokedText (g, "BLYX", logoFont, logoArea, juce::Justification::centredLeft, 3.8f, -2.5f);

#if BLYX_FX
        {
            const int left = fxBadgeLeft ((int) logoFont.getStringWidthFloat ("BLYX"), margin + logoWidth);
            const juce::Rectangle<float> badge ((float) left, 30.0f, 58.0f, 34.0f);
            g.setColour (juce::Colour (accent));
            g.fillRoundedRectangle (badge, 5.0f);
            g.setColour (juce::Colour (palette::actionText));
            g.setFont (qzr::Fonts::bold (24.0f));
            g.drawText ("FX", badge, juce::Justification::centred, false);
        }
#endif

        g.setColour (juce::Colour (accent));
        g.setFont (qzr::Fonts::bold (17.0f));
        g.drawText (tagline, taglineArea.toFloat(), juce::Justification::centredLeft, true);

        const auto settings = audioProcessor.getLatestSettings();
        const auto pattern = audioProcessor.getLatestPattern();

        // The card takes what the logo leaves, up to 230. At a width of 760 that is 230 of 320, so
        // it spans x = 510 to 740.
        const int cardWidth = juce::jmin (b - logoWidth, seedCardWidth);
        const int cardX = margin + b - cardWidth;
        g.setColour (juce::Colour (cardFill));
        g.fillRoundedRectangle (juce::Rectangle<float> ((float) cardX, 20.0f, (float) cardWidth, 74.0f), 4.0f);
        g.setColour (juce::Colour (cardOutline));
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) cardX + 0.5f, 20.5f, (float) cardWidth - 1.0f, 73.0f), 4.0f, 1.0f);

        const int textX = cardX + 12;
        const int textWidth = juce::jmax (cardWidth - 24, 0);
        g.setColour (juce::Colour (cardCaption));
        g.setFont (qzr::Fonts::semiBold (13.0f));
        g.drawText ("SEED", juce::Rectangle<float> ((float) textX, 27.0f, (float) textWidth, 16.0f), juce::Justification::centredLeft, true);

        // The text field sits over this spot during an edit, so the number is left out. What is
        // drawn is the seed of the latest pattern, whereas the field is filled from the
        // processor's seed value.
        if (! isSeedFieldOpen())
        {
            g.setColour (juce::Colour (seedText));
            g.setFont (qzr::Fonts::semiBold (22.0f));
            g.drawText (juce::String (pattern.seed), juce::Rectangle<float> ((float) textX, 43.0f, (float) textWidth, 25.0f),
                        juce::Justification::centredLeft, true);
        }

        g.setColour (juce::Colour (cardCaption));
        g.setFont (qzr::Fonts::semiBold (13.0f));
        // The line may be squeezed to 80 percent of its width to stay on one line.
        g.drawFittedText (infoLine ((int) pattern.notes.size(), settings.key, settings.scale), {textX, 68, textWidth, 19},
                          juce::Justification::centredLeft, 1, 0.8f);

        paintSourceBar (g);
        paintCanvasTop (g);
    }

    // Draws nothing unless a file is being dragged over the window, so whoever changes
    // fileDragOver must also have the canvas repainted.
    void BlyxAudioProcessorEditor::paintDragOverlay (juce::Graphics& g)
    {
        if (! fileDragOver)
            return;

        // Painted over the widgets: beneath the opaque piano roll the message would not show.
        const int W = content.getWidth();
        const int H = content.getHeight();
        g.setColour (juce::Colour (dropTint));
        g.fillRect (0, 0, W, H);
        g.setColour (juce::Colour (accent));
        g.drawRect (6, 6, juce::jmax (W - 12, 0), juce::jmax (H - 12, 0), 2);
        g.setFont (qzr::Fonts::bold (15.0f));
        // The text is centred in the upper two thirds. At a height of 672 that is 448, which puts
        // it at y = 224, over the piano roll.
        g.drawText ("DROP A MIDI FILE TO VARY IT", juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) juce::jmax (H - H / 3, 0)),
                    juce::Justification::centred, true);

        // What stays on top of the tint. None of it lies under a widget, so drawing it again
        // here keeps it clear of the tint without lifting it over the widgets while no drag is on.
        paintCanvasTop (g);
    }

    // Called from paintContent on every paint and again from paintDragOverlay during a drag, so it
    // must give the same result when drawn twice.
    void BlyxAudioProcessorEditor::paintCanvasTop (juce::Graphics& g)
    {
        const auto& palette = canvasPalette (editorLookAndFeel.isDarkMode());
        const int W = content.getWidth();
        const int H = content.getHeight();

#if BLYX_FX
        paintHostStatus (g);
#endif

        g.setColour (juce::Colour (palette.separator));
        g.fillRect (margin, 108, W - 2 * margin, 1);
        // This is the lower edge of the layout's body, 672 less 46. It is a fixed number and does
        // not follow H.
        g.fillRect (margin, 626, W - 2 * margin, 1);

        g.setColour (juce::Colour (palette.credit));
        g.setFont (qzr::Fonts::semiBold (13.0f));
        g.drawText ("DEVELOPED BY VALDORAN", juce::Rectangle<float> (0.0f, 632.0f, (float) W, 28.0f), juce::Justification::centred, true);

        g.setColour (juce::Colour (palette.frame));
        g.drawRect (0, 0, W, H, 1);
    }

    void BlyxAudioProcessorEditor::paintSourceBar (juce::Graphics& g)
    {
        // The area comes from the last layout and the flag from the last refresh. Testing both
        // means nothing is drawn while the two disagree.
        if (sourceBarArea.getWidth() <= 0 || sourceBarArea.getHeight() <= 0 || ! shownView.sourceInUse)
            return;

        const auto& palette = canvasPalette (editorLookAndFeel.isDarkMode());
        auto area = sourceNameArea;

        g.setColour (juce::Colour (accent));
        g.setFont (qzr::Fonts::bold (11.0f));
        g.drawText ("FROM MIDI", area.removeFromLeft (juce::jmin (area.getWidth(), 78)).toFloat(), juce::Justification::centredLeft, true);

        // Measured after the label has been cut off: 486 less 78 leaves 408. The last 46 are for
        // the word VARY, and the name gets the rest.
        const int a = area.getWidth();
        const auto nameFont = qzr::Fonts::semiBold (12.0f);
        g.setColour (juce::Colour (palette.ink));
        g.setFont (nameFont);
        // The name is shortened to 10 less than its box, here 352 in 362, which leaves a gap
        // before VARY.
        g.drawText (shortenSourceName (shownView.sourceName, nameFont, (float) (a - 56)),
                    juce::Rectangle<int> (area.getX(), area.getY(), a - 46, area.getHeight()).toFloat(), juce::Justification::centredLeft,
                    true);

        g.setColour (juce::Colour (palette.credit));
        g.drawText ("VARY", area.withTrimmedLeft (juce::jmax (a - 46, 0)).toFloat(), juce::Justification::centredRight, true);

        g.setColour (juce::Colour (palette.ink));
        // The amount is read live and not from shownView, so the repaint in varyChanged is enough
        // to update it.
        g.drawText (varyPercentText (audioProcessor.getVaryAmount()), varyValueArea.toFloat(), juce::Justification::centredLeft, true);
    }

#if BLYX_FX
    // Shows the host's state at the moment of painting. It does not watch for changes, so a
    // repaint has to be asked for when the transport starts or stops.
    void BlyxAudioProcessorEditor::paintHostStatus (juce::Graphics& g)
    {
        if (hostStatusArea.getWidth() <= 0 || hostStatusArea.getHeight() <= 0)
            return;

        const bool playing = audioProcessor.isHostPlaying();
        const auto [x, y, w, h] = std::make_tuple (hostStatusArea.getX(), hostStatusArea.getY(), hostStatusArea.getWidth(), hostStatusArea.getHeight());

        g.setColour (juce::Colour (cardFill));
        g.fillRoundedRectangle (hostStatusArea.toFloat(), 4.0f);
        g.setColour (juce::Colour (cardOutline));
        g.drawRoundedRectangle (juce::Rectangle<float> ((float) x + 0.5f, (float) y + 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0)),
                                4.0f, 1.0f);

        // With a width of 216, 14 of padding on each side leaves 188. The dot's slot takes 14 and
        // the gap 10, so the text starts 38 in and is 164 wide. The limits keep each part from
        // going negative in a narrow box.
        const int inner = juce::jmax (w - 28, 0);
        const int slot = juce::jmin (inner, 14);
        g.setColour (juce::Colour (playing ? accent : 0x808a8074u));
        // The divisions are on integers, so the dot of 11 sits 1 into its slot of 14 and 13 down
        // in a height of 38.
        g.fillEllipse ((float) (x + 14 + (slot - 11) / 2), (float) (y + (juce::jmax (h, 0) - 11) / 2), 11.0f, 11.0f);

        const int gap = juce::jmin (inner - slot, 10);
        g.setColour (juce::Colour (playing ? seedText : cardCaption));
        g.setFont (qzr::Fonts::semiBold (13.0f));
        g.drawText (playing ? "HOST PLAYING" : "HOST STOPPED",
                    juce::Rectangle<int> (x + 14 + slot + gap, y, inner - slot - gap, juce::jmax (h, 0)).toFloat(), juce::Justification::centredLeft,
                    true);
    }
#endif
} // namespace blyx
