#pragma once

// The draws behind the blend page's "Randomize" and "All" buttons: a weighted mode pick,
// a value for each visible dial, the direction and the modulator branch of "All".

#include "RandomDraws.h"

namespace TS
{

/** Weighted mode pick over kModeTable's randomWeight: b = nextInt(sum), then the first row
    whose weight makes b negative. -1 when the weights sum to 0. */
int drawRandomMode (DrawSource& draws);
int drawRandomMode (juce::Random& random);

/** A value in [minimum, maximum] on the dial's interval grid (interval 0: continuous). The
    math Drive dial (mathDrive true) instead lands on round(d * d * 50) with d = nextDouble. */
double drawDialValue (DrawSource& draws, double minimum, double maximum, double interval, bool mathDrive);

/** Direction index: 1 ("2 > 1") with probability 1/3, else 0 ("1 > 2"). */
int drawDirection (DrawSource& draws);

/** The "All" button's branch: true (modulator off, Morph to 50) when nextFloat < 0.4. */
bool drawModulatorOff (DrawSource& draws);

} // namespace TS
