#pragma once

// Which dials the BLEND panel shows for a mode, and in which column. Pure functions over
// the dial table and the mode table.

#include "DialTable.h"

namespace TS
{

/** What the BLEND panel shows for one mode. */
struct ModePanel
{
    int algorithm = 1;                   // the mode's algorithm (1 for a missing selection)
    int mathOp = 1;                      // its math operator
    int columnOf[kNumDials];             // column 0..4 of each kDialTable row; -1 = hidden
    int dialAt[kNumModeColumns];         // kDialTable index in each column; -1 = empty
    int resolutionMaximum = 12;          // 10 for the filter-bank vocoders, else 12
    bool directionVisible = true;        // false for the symmetric modes
};

/** The panel for a mode row 0..24; any other row (no selection) shows the FFT Vocoder. Pure. */
ModePanel modePanelFor (int modeRow) noexcept;

/** True for a valid row whose algorithm is Math with an operator other than Divide (3) and
    Sign Multiply (8): Ring Modulation, Subtract, Min, Max, XOR, Absolute Difference, Add. */
bool isSymmetricMode (int modeRow) noexcept;

/** Whether a mode dial is shown for an algorithm and math operator (false for other dials). */
bool isDialShown (const DialRow& row, int algorithm, int mathOp) noexcept;

/** The column of a mode dial for an algorithm and math operator (whether or not it is shown). */
int dialColumn (const DialRow& row, int algorithm, int mathOp) noexcept;

} // namespace TS
