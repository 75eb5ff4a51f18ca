/*
 * Hands a 120-frame strip to the base class, which draws it.
 */
#include "CustomLookAndFeel2B.h"

#include "BinaryData.h"

CustomLookAndFeel2B::CustomLookAndFeel2B()
    : FilmStripKnobLookAndFeel (BinaryData::SR_Knob_266x274_png, BinaryData::SR_Knob_266x274_pngSize, 120)
{
}
