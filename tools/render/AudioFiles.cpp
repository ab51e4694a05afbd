/*
 * Loads audio files into float buffers and saves buffers as WAV. Both directions report failure as
 * text and success as an empty string. Reading cleans the samples before handing them on; writing
 * fills a temporary file and moves it over the target as its last step, so a failed write leaves
 * no half-written target.
 */
#include "AudioFiles.h"
#include "engine/NonFiniteGuard.h"

namespace TS::render
{

juce::String readAudioFile (const juce::File& file, AudioFile& result)
{
    if (! file.existsAsFile())
        return "cannot read " + file.getFullPathName() + ": no such file";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return "cannot read " + file.getFullPathName() + ": not an audio file in a known format";

    // Lengths are 64-bit in the reader but int in the buffer; the limit of about 1.07 billion
    // frames keeps the casts below in range.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2 || reader->numChannels == 0 || reader->sampleRate <= 0)
        return "cannot read " + file.getFullPathName() + ": unsupported length, channel count or sample rate";

    result.sampleRate = reader->sampleRate;
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        return "cannot read " + file.getFullPathName() + ": decoding failed";

    // Before anything (the resampler, the processor) spreads a bad value over its neighbours.
    result.replacedSamples = 0;
    for (int ch = 0; ch < result.samples.getNumChannels(); ++ch)
        result.replacedSamples += zeroNonFinite (result.samples.getWritePointer (ch), result.samples.getNumSamples());

    return {};
}

juce::String writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "cannot write " + file.getFullPathName() + ": the folder does not exist";

    // Being in the target's folder keeps the final move on one volume.
    const auto temp = folder.getNonexistentChildFile ("." + file.getFileName() + ".partial", "", false);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp);
        if (! stream->openedOk())
            return "cannot write " + file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();

        juce::WavAudioFormat wav;
        // The writer takes ownership of the stream only if it is created, so the raw pointer is
        // passed and the unique_ptr keeps it until then.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) samples.getNumChannels(),
                                                                              bits, {}, 0));
        if (writer == nullptr)
        {
            // Closed first, because an open file cannot be deleted on Windows.
            stream.reset();
            temp.deleteFile();
            return "cannot write " + file.getFullPathName() + ": the WAV writer refused the format";
        }

        stream.release(); // the writer owns the stream now
        const bool ok = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
        // Destroying the writer completes the WAV header and closes the file, which must happen
        // before the delete or move.
        writer.reset();

        if (! ok)
        {
            temp.deleteFile();
            return "cannot write " + file.getFullPathName() + ": writing failed (disk full?)";
        }
    }

    if (! temp.moveFileTo (file))
    {
        temp.deleteFile();
        return "cannot write " + file.getFullPathName() + ": cannot move the finished file into place";
    }

    return {};
}

} // namespace TS::render
