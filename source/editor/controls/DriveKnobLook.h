#pragma once

#include "FilmStripKnobLook.h"

namespace vexo
{
    /** The drive knob: its frames follow the drive parameter's skewed travel, so the picture turns
        the way the knob feels rather than with the plain value.
    */
    class DriveKnobLook : public FilmStripKnobLook
    {
    public:
        DriveKnobLook();

        /** ceil (p^skew × 119) in single precision, with the drive parameter's own skew. */
        static int skewedFrame (double proportion);

    protected:
        int frameFor (double proportion) const override;
    };
} // namespace vexo
