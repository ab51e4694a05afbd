#include "support/TestSignals.h"
#include "core/ModeTable.h"

#include <gtest/gtest.h>

using namespace TS;

TEST (ModeTable, AlgorithmsAndFallback)
{
    EXPECT_EQ (algorithmForMode (9), 4);
    EXPECT_EQ (mathOpForMode (9), 1);
    EXPECT_EQ (algorithmForMode (25), 1);
    EXPECT_EQ (algorithmForMode (-1), 1);
}
