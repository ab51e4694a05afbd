#pragma once

#include "host_support/HostedVst3.h"
#include "host_support/XWindowAccess.h"

#include <gtest/gtest.h>

namespace TS::host
{
/** A test with the built VST3 bundle loaded through VST3PluginFormat and prepared at
    48 kHz / 512 samples; skipped where no X display is available for its editor. */
class HostedVst3Test : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! x11::displayAvailable())
            GTEST_SKIP() << "no X display";

        hosted = loadTessaronVst3 (48000.0, 512);
        ASSERT_TRUE (hosted) << hosted.error;
        hosted.instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (hosted)
            hosted.instance->releaseResources();
    }

    HostedVst3 hosted;
};
} // namespace TS::host
