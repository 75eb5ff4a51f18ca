#pragma once

#include "FilmStripKnobLookAndFeel.h"

/** The drive knob: its frames follow the drive parameter's skewed travel, so the picture turns
    the way the knob feels rather than with the plain value.
*/
class CustomLookAndFeel2A : public FilmStripKnobLookAndFeel
{
public:
    CustomLookAndFeel2A();

    /** ceil (p^0.3 × 119) in single precision: the same curve as the drive parameter's skew. */
    static int skewedFrame (double proportion);

protected:
    int frameFor (double proportion) const override;
};
