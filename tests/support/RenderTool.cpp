#include "RenderTool.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace TS::test
{

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& b, double rate, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.release(), rate, (unsigned) b.getNumChannels(), bits, {}, 0));
    jassert (writer != nullptr);
    writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, double* rate, int* bits)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr) *rate = reader->sampleRate;
    if (bits != nullptr) *bits = (int) reader->bitsPerSample;
    return b;
}

RenderResult runRenderer (const juce::StringArray& args)
{
    juce::ChildProcess child;
    juce::StringArray command { TESSARON_RENDER_EXE };
    command.addArray (args);
    // Under Wine a new process now and then cannot be set up (its address space collides
    // with what Wine needs; see scripts/wine-run.sh) and CreateProcess fails before the
    // program has run: such a start is tried again.
    bool started = false;
    for (int attempt = 0; attempt < 3 && ! started; ++attempt)
        started = child.start (command);
    if (! started)
        return { -1, "could not start " + command[0] };
    auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    // JUCE's Windows reader stops once the program has ended, even when its last output
    // is still in the pipe: read what is left.
    text += child.readAllProcessOutput();
    return { (int) child.getExitCode(), text };
}

juce::StringArray messageLines (const juce::String& output)
{
    juce::StringArray lines;
    lines.addLines (output.trim());
    lines.removeEmptyStrings();
    for (int i = lines.size(); --i >= 0;)
        if (lines[i].startsWith ("JUCE v"))
            lines.remove (i);
    return lines;
}

} // namespace TS::test
