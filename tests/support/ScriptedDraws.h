#pragma once

#include "ui/blend/RandomDraws.h"

#include <gtest/gtest.h>

#include <vector>

namespace TS::test
{

/** A DrawSource that replays a script of draws. Each entry names the kind of draw it expects
    ('f' nextFloat, 'i' nextInt, 'd' nextDouble) and a unit value u in [0, 1): nextFloat and
    nextDouble return u, nextInt(k) returns floor(u * k). A draw of the wrong kind is a test
    failure; draws past the end of the script return 0.5 and are counted in `extra`. */
class ScriptedDraws final : public DrawSource
{
public:
    struct Draw
    {
        char kind;
        double unit;
    };

    explicit ScriptedDraws (std::vector<Draw> s) : script (std::move (s)) {}

    float nextFloat() override { return (float) take ('f'); }
    double nextDouble() override { return take ('d'); }
    int nextInt (int maxExclusive) override
    {
        return juce::jlimit (0, maxExclusive - 1, (int) (take ('i') * maxExclusive));
    }

    bool consumedExactly() const { return next == script.size() && extra == 0; }

    size_t next = 0;
    int extra = 0;

private:
    double take (char kind)
    {
        if (next >= script.size())
        {
            ++extra;
            return 0.5;
        }

        const auto& d = script[next++];
        EXPECT_EQ (d.kind, kind) << "draw " << (next - 1) << " is of the wrong kind";
        return d.unit;
    }

    std::vector<Draw> script;
};

/** Unit value that makes nextInt(k) return n. */
inline double intDraw (int n, int k) { return (n + 0.5) / k; }

} // namespace TS::test
