#pragma once

#include "BinaryData.h"
#include "editor/controls/LazyImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** A picture of `numFrames` equal frames stacked top to bottom, compiled in from resources/,
        with the same drawing at twice the pixel size for high-density screens. */
    struct FilmStrip
    {
        const char* data;
        int size;
        const char* data2x;
        int size2x;
        int numFrames;

        /** Decoded once through the image cache and shared by every user. */
        juce::Image image() const { return juce::ImageCache::getFromMemory (data, size); }

        /** The 2x strip, decoded only when a high-density screen first draws it. */
        LazyImage image2x() const { return { data2x, size2x }; }
    };

    /** Draws `source`, a rectangle in pixels of `picture`, into `destination`. Where the context
        puts more than one physical pixel on each of its own (a display scaled above 100 %, unless
        the window is shrunk enough to undo that), the pixels come from `picture2x`, the same
        drawing at twice the size, so the screen shows drawn detail instead of enlarged 1x pixels.
        Elsewhere, or when `picture2x` is empty, it draws `picture` exactly as
        `juce::Graphics::drawImage` does. [message thread] */
    void drawPicture (juce::Graphics& g, const juce::Image& picture, LazyImage& picture2x, juce::Rectangle<int> destination, juce::Rectangle<int> source);

    /** Every picture of the window, how many frames it holds and its 2x version.
        tools/assets/make_pictures.py draws the strips with these frame counts: keep one strip a
        line, as `name{ data, size, data2x, size2x, frames }`. */
    namespace filmStrips
    {
        inline const FilmStrip background{ BinaryData::SBack_999x848_png, BinaryData::SBack_999x848_pngSize, BinaryData::SBack_999x848_2x_png, BinaryData::SBack_999x848_2x_pngSize, 1 };
        inline const FilmStrip driveKnob{ BinaryData::PreAmp_Knob_287x276_png, BinaryData::PreAmp_Knob_287x276_pngSize, BinaryData::PreAmp_Knob_287x276_2x_png, BinaryData::PreAmp_Knob_287x276_2x_pngSize, 120 };
        inline const FilmStrip reductionKnob{ BinaryData::SR_Knob_266x274_png, BinaryData::SR_Knob_266x274_pngSize, BinaryData::SR_Knob_266x274_2x_png, BinaryData::SR_Knob_266x274_2x_pngSize, 120 };
        inline const FilmStrip filterKnob{ BinaryData::Hp_Knob_121x144_png, BinaryData::Hp_Knob_121x144_pngSize, BinaryData::Hp_Knob_121x144_2x_png, BinaryData::Hp_Knob_121x144_2x_pngSize, 120 };
        inline const FilmStrip bidirectionalKnob{ BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, BinaryData::knob_bidirectional_2x_png, BinaryData::knob_bidirectional_2x_pngSize, 130 };
        inline const FilmStrip meter{ BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize, BinaryData::VU_meter_single_207x29px_2x_png, BinaryData::VU_meter_single_207x29px_2x_pngSize, 38 };
        inline const FilmStrip autoGainSwitch{ BinaryData::autogain_sw_73x120_png, BinaryData::autogain_sw_73x120_pngSize, BinaryData::autogain_sw_73x120_2x_png, BinaryData::autogain_sw_73x120_2x_pngSize, 2 };
        inline const FilmStrip stereoSwitch{ BinaryData::mono_st_sw_132x201_png, BinaryData::mono_st_sw_132x201_pngSize, BinaryData::mono_st_sw_132x201_2x_png, BinaryData::mono_st_sw_132x201_2x_pngSize, 2 };
        inline const FilmStrip saveButton{ BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, BinaryData::Save_60x60_2x_png, BinaryData::Save_60x60_2x_pngSize, 2 };
        inline const FilmStrip deleteButton{ BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, BinaryData::Delete_60x60_2x_png, BinaryData::Delete_60x60_2x_pngSize, 2 };
        inline const FilmStrip previousButton{ BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize, BinaryData::LeftPreset_60x60_2x_png, BinaryData::LeftPreset_60x60_2x_pngSize, 2 };
        inline const FilmStrip nextButton{ BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize, BinaryData::RightPreset_60x60_2x_png, BinaryData::RightPreset_60x60_2x_pngSize, 2 };
    } // namespace filmStrips
} // namespace vexo
