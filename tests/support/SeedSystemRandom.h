#pragma once

#include <juce_core/juce_core.h>

namespace TS::test
{

/** Puts Random::getSystemRandom() at a known seed. (Random::setSeed refuses the system
    instance and leaves it unseeded, so the state is assigned instead.) */
inline void seedSystemRandom (juce::int64 seed)
{
    juce::Random::getSystemRandom() = juce::Random (seed);
}

} // namespace TS::test
