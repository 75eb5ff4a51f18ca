/*
 * Differs from its base class only in the strip it loads.
 */
#pragma once

#include "FilmStripKnobLookAndFeel.h"

/** The sample-rate knob. */
class CustomLookAndFeel2B : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeel2B();
};
