#pragma once

// The source of random draws the page's randomisers read, so that a generator can be fed
// from juce::Random in the page and from a scripted sequence in a test.

#include <juce_core/juce_core.h>

namespace TS
{

/** The three kinds of draw the randomisers make, in juce::Random's terms. */
class DrawSource
{
public:
    virtual ~DrawSource() = default;
    /** Uniform in [0, 1). */
    virtual float nextFloat() = 0;
    /** Uniform integer in 0 .. maxExclusive - 1 (maxExclusive > 0). */
    virtual int nextInt (int maxExclusive) = 0;
    /** Uniform in [0, 1). */
    virtual double nextDouble() = 0;
};

/** Draws from a juce::Random (the page uses Random::getSystemRandom()). */
class JuceRandomDraws final : public DrawSource
{
public:
    explicit JuceRandomDraws (juce::Random& r) noexcept : random (r) {}

    float nextFloat() override { return random.nextFloat(); }
    int nextInt (int maxExclusive) override { return random.nextInt (maxExclusive); }
    double nextDouble() override { return random.nextDouble(); }

private:
    juce::Random& random;
};

} // namespace TS
