/*
 * Switches the standalone application's open audio device to a requested sample rate and reports
 * whether it really runs there; other builds compile to a plain false.
 */
#include "DeviceRate.h"

#include <juce_audio_utils/juce_audio_utils.h>

#if JucePlugin_Build_Standalone
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

namespace TS
{

bool runAudioDeviceAt (double rate)
{
   #if JucePlugin_Build_Standalone
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr || ! (rate > 0.0))
        return false;

    auto& devices = holder->deviceManager;
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return false;

    // Returning here spares a device that already matches a needless restart.
    if (device->getCurrentSampleRate() == rate)
        return true;

    if (! device->getAvailableSampleRates().contains (rate))
        return false;

    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = rate;

    if (devices.setAudioDeviceSetup (setup, true).isNotEmpty())
        return false;

    // Fetched again because applying a setup can replace the device object, leaving the old
    // pointer dangling.
    device = devices.getCurrentAudioDevice();
    return device != nullptr && device->getCurrentSampleRate() == rate;
   #else
    juce::ignoreUnused (rate);
    return false;
   #endif
}

} // namespace TS
