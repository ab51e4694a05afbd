#include "RandomBlendDraws.h"

#include "core/ModeTable.h"

#include <algorithm>
#include <cmath>

namespace TS
{

int drawRandomMode (DrawSource& draws)
{
    int sum = 0;
    for (const auto& row : kModeTable)
        sum += row.randomWeight;

    if (sum <= 0)
        return -1;

    int b = draws.nextInt (sum);
    for (int i = 0; i < kNumModes; ++i)
    {
        b -= kModeTable[i].randomWeight;
        if (b < 0)
            return i;
    }

    return -1;
}

int drawRandomMode (juce::Random& random)
{
    JuceRandomDraws draws (random);
    return drawRandomMode (draws);
}

double drawDialValue (DrawSource& draws, double minimum, double maximum, double interval, bool mathDrive)
{
    if (mathDrive)
    {
        const double d = draws.nextDouble();
        return std::clamp (std::round (d * d * 50.0), 0.0, 100.0);
    }

    double v = minimum + draws.nextDouble() * (maximum - minimum);

    if (interval > 0.0)
        v = minimum + std::round ((v - minimum) / interval) * interval;

    return std::clamp (v, minimum, maximum);
}

int drawDirection (DrawSource& draws)
{
    return draws.nextFloat() < 0.33333334f ? 1 : 0;
}

bool drawModulatorOff (DrawSource& draws)
{
    return draws.nextFloat() < 0.4f;
}

} // namespace TS
