#pragma once

#include "FilmStripKnobLookAndFeel.h"

/** The low-pass knob. It shares its strip with the high-pass knob but has its own look, so either can change without the other. */
class CustomLookAndFeel2F : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeel2F();
};
