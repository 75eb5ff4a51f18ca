#pragma once

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vexo
{
    /** A picture of `numFrames` equal frames stacked top to bottom, compiled in from resources/. */
    struct FilmStrip
    {
        const char* data;
        int size;
        int numFrames;

        /** Decoded once through the image cache and shared by every user. */
        juce::Image image() const { return juce::ImageCache::getFromMemory (data, size); }
    };

    /** Every strip of the window and how many frames it holds. tools/assets/make_pictures.py draws
        the strips with these frame counts: keep one strip a line, as `name{ data, size, frames }`. */
    namespace filmStrips
    {
        inline const FilmStrip driveKnob{ BinaryData::PreAmp_Knob_287x276_png, BinaryData::PreAmp_Knob_287x276_pngSize, 120 };
        inline const FilmStrip reductionKnob{ BinaryData::SR_Knob_266x274_png, BinaryData::SR_Knob_266x274_pngSize, 120 };
        inline const FilmStrip filterKnob{ BinaryData::Hp_Knob_121x144_png, BinaryData::Hp_Knob_121x144_pngSize, 120 };
        inline const FilmStrip bidirectionalKnob{ BinaryData::knob_bidirectional_png, BinaryData::knob_bidirectional_pngSize, 130 };
        inline const FilmStrip meter{ BinaryData::VU_meter_single_207x29px_png, BinaryData::VU_meter_single_207x29px_pngSize, 38 };
        inline const FilmStrip autoGainSwitch{ BinaryData::autogain_sw_73x120_png, BinaryData::autogain_sw_73x120_pngSize, 2 };
        inline const FilmStrip stereoSwitch{ BinaryData::mono_st_sw_132x201_png, BinaryData::mono_st_sw_132x201_pngSize, 2 };
        inline const FilmStrip saveButton{ BinaryData::Save_60x60_png, BinaryData::Save_60x60_pngSize, 2 };
        inline const FilmStrip deleteButton{ BinaryData::Delete_60x60_png, BinaryData::Delete_60x60_pngSize, 2 };
        inline const FilmStrip previousButton{ BinaryData::LeftPreset_60x60_png, BinaryData::LeftPreset_60x60_pngSize, 2 };
        inline const FilmStrip nextButton{ BinaryData::RightPreset_60x60_png, BinaryData::RightPreset_60x60_pngSize, 2 };
    } // namespace filmStrips
} // namespace vexo
