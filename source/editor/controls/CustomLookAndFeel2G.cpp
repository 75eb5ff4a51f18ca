/*
 * Hands a 120-frame strip to the base class, which draws it.
 */
#include "CustomLookAndFeel2G.h"

#include "BinaryData.h"

CustomLookAndFeel2G::CustomLookAndFeel2G()
    : FilmStripKnobLookAndFeel (BinaryData::Hp_Knob_121x144_png, BinaryData::Hp_Knob_121x144_pngSize, 120)
{
}
