#include "ModePanelRule.h"

#include "core/ModeTable.h"

namespace TS
{

bool isDialShown (const DialRow& row, int algorithm, int mathOp) noexcept
{
    if (row.panel != DialPanel::blend || algorithm < 0 || algorithm > 31
        || (row.algorithms & (1u << algorithm)) == 0)
        return false;

    switch (row.mathOps)
    {
        case MathOpRule::any:          return true;
        case MathOpRule::notMultiply:  return mathOp != opMultiply;
        case MathOpRule::multiplyOnly: return mathOp == opMultiply;
        case MathOpRule::tameOps:      return mathOp == opDivide || mathOp == opXor || mathOp == opSignMultiply;
    }

    return false;
}

int dialColumn (const DialRow& row, int algorithm, int mathOp) noexcept
{
    switch (row.altWhen)
    {
        case AltColumnWhen::never:             return row.column;
        case AltColumnWhen::mathOpNotMultiply: return mathOp != opMultiply ? row.altColumn : row.column;
        case AltColumnWhen::distortedVocoder:  return algorithm == algoDistortedVocoder ? row.altColumn : row.column;
    }

    return row.column;
}

ModePanel modePanelFor (int modeRow) noexcept
{
    ModePanel panel;
    panel.algorithm = algorithmForMode (modeRow);
    panel.mathOp = mathOpForMode (modeRow);

    for (auto& d : panel.dialAt)
        d = -1;

    for (int i = 0; i < kNumDials; ++i)
    {
        const auto& row = kDialTable[i];
        panel.columnOf[i] = -1;

        if (isDialShown (row, panel.algorithm, panel.mathOp))
        {
            const int column = dialColumn (row, panel.algorithm, panel.mathOp);
            jassert (column >= 0 && column < kNumModeColumns && panel.dialAt[column] < 0);
            panel.columnOf[i] = column;
            panel.dialAt[column] = i;
        }
    }

    panel.resolutionMaximum = (panel.algorithm == algoDistortedVocoder || panel.algorithm == algoClassicVocoder) ? 10 : 12;
    panel.directionVisible = ! isSymmetricMode (modeRow);
    return panel;
}

bool isSymmetricMode (int modeRow) noexcept
{
    if (modeRow < 0 || modeRow >= kNumModes)
        return false;

    const auto& row = kModeTable[modeRow];
    return row.algorithm == algoMath && row.mathOp != opDivide && row.mathOp != opSignMultiply;
}

} // namespace TS
