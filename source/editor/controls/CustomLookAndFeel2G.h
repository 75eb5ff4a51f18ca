#pragma once

#include "FilmStripKnobLookAndFeel.h"

/** The high-pass knob. It shares its strip with the low-pass knob but has its own look, so either can change without the other. */
class CustomLookAndFeel2G : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeel2G();
};
