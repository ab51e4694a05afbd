#pragma once

namespace TS
{

/** In the standalone application, asks its audio device to run at rate (Hz), so that a
    file of that rate, played sample for sample, keeps its speed and pitch. Returns true
    when the device runs at rate afterwards. Does nothing and returns false outside the
    standalone application, without an open device, or when the device does not offer
    rate. A change restarts the device, which prepares the processor again, and is kept
    as the application's chosen audio setting. Message thread. */
bool runAudioDeviceAt (double rate);

} // namespace TS
