/*
 * Supplies the font of the preset box and paints its pop-up menu. The constructor loads the
 * embedded typeface once into menuFont, which the box and the menu rows then share, so their text
 * matches. A row is laid out by taking space from both ends: icon column and gap on the left,
 * submenu arrow and margin on the right, with the text in what remains.
 */
#include "PresetLookAndFeel.h"

#include "BinaryData.h"

namespace vexo
{
    namespace
    {
        constexpr float menuFontHeight = 20.0f;
        constexpr int iconColumnWidth = 40;
        constexpr int iconTextGap = 20;
        constexpr int rightMargin = 20;
        const juce::Colour itemTextColour (0xFFD3D3D3);
    } // namespace

    PresetLookAndFeel::PresetLookAndFeel()
        : menuFont (juce::Font (juce::Typeface::createSystemTypefaceFor (BinaryData::basic_sans_serif_7_ttf, (size_t) BinaryData::basic_sans_serif_7_ttfSize)).withHeight (menuFontHeight))
    {
        // The box has no outline or fill of its own: the background picture draws its frame.
        setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
        setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
        setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    }

    PresetLookAndFeel::~PresetLookAndFeel() = default;

    juce::Font PresetLookAndFeel::getComboBoxFont (juce::ComboBox&)
    {
        return menuFont;
    }

    // The fill is fixed here and does not consult PopupMenu::backgroundColourId, so changing that
    // colour leaves this painting as it is.
    void PresetLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (0, 0, width, height);
    }

    // In a row 200 wide starting at x = 0, an icon puts the text at 40 + 20 = 60 with 140 left,
    // and the right margin cuts that to 120. Without an icon the text starts at 40. The last
    // argument, a text colour for the single item, is ignored.
    void PresetLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
        const juce::Rectangle<int>& area,
        bool isSeparator,
        bool isActive,
        bool isHighlighted,
        bool isTicked,
        bool hasSubMenu,
        const juce::String& text,
        const juce::String& shortcutKeyText,
        const juce::Drawable* icon,
        const juce::Colour*)
    {
        if (isSeparator)
        {
            auto r = area.reduced (5, 0);
            // Leaves the one-pixel line in the middle: a row 9 high loses 9 * 0.5 - 0.5 = 4 pixels
            // from the top, so the line is its fifth.
            r.removeFromTop (juce::roundToInt ((float) area.getHeight() * 0.5f - 0.5f));

            g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x1A));
            g.fillRoundedRectangle (r.removeFromTop (1).toFloat(), 1.0f);
            return;
        }

        // An inactive row keeps its plain look under the mouse. The colour left set by either
        // branch also paints the tick, the arrow, the text and the shortcut below.
        if (isHighlighted && isActive)
        {
            g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
            g.fillRect (area);
            g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
        }
        else
        {
            g.setColour (itemTextColour);
        }

        const auto& font = menuFont;
        g.setFont (font);

        // Here and below, each piece is limited to the width still left, so a very narrow row ends
        // with a text width of 0 rather than a negative one.
        const auto iconColumn = area.withWidth (juce::jmin (iconColumnWidth, area.getWidth()));
        auto textX = iconColumn.getRight();
        auto textWidth = area.getWidth() - iconColumn.getWidth();

        if (icon != nullptr)
        {
            const auto bounds = icon->getDrawableBounds();

            // Empty bounds would make the scale below divide by zero.
            if (! bounds.isEmpty())
            {
                // The limit of 1 means icons shrink to fit but are not enlarged: one 80 by 20 in a
                // column 40 wide and 24 high gets min (1, 0.5, 1.2) = 0.5.
                const auto scale = juce::jmin (1.0f, (float) iconColumn.getWidth() / bounds.getWidth(), (float) area.getHeight() / bounds.getHeight());
                const auto centre = iconColumn.toFloat().getCentre();
                // The icon's centre goes to the origin before scaling, so that scaling leaves it
                // in place and the last step can set it on the column's centre.
                icon->draw (g, 0.55f, juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY()).scaled (scale).translated (centre.x, centre.y));
            }

            // Applied even when the icon has nothing to draw, so its text still lines up with that
            // of other rows with icons.
            const auto gap = juce::jmin (iconTextGap, textWidth);
            textX += gap;
            textWidth -= gap;
        }
        else if (isTicked)
        {
            const auto tick = getTickShape (1.0f);
            g.fillPath (tick, tick.getTransformToScaleToFit (iconColumn.toFloat(), true));
        }

        if (hasSubMenu)
        {
            const auto ascent = getPopupMenuFont().getAscent();
            // Reserves a full ascent for the arrow, though its outline spans only 0.35 of that,
            // which leaves space to its right.
            const auto arrowWidth = juce::jmin (textWidth, (int) ascent);
            const auto x = (float) (textX + textWidth - arrowWidth);
            const auto centreY = (float) (area.getY() + area.getHeight() / 2);

            juce::Path arrow;
            arrow.startNewSubPath (x, centreY - 0.35f * ascent);
            arrow.lineTo (x + 0.35f * ascent, centreY);
            arrow.lineTo (x, centreY + 0.35f * ascent);
            g.strokePath (arrow, juce::PathStrokeType (2.0f));

            textWidth -= arrowWidth;
        }

        textWidth -= juce::jmin (rightMargin, textWidth);

        const juce::Rectangle<int> textArea (textX, area.getY(), textWidth, area.getHeight());
        g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

        if (shortcutKeyText.isNotEmpty())
        {
            g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
            g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
        }
    }
} // namespace vexo
