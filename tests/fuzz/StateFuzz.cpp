// Feeds setStateInformation damaged versions of valid saved states, byte-level and
// document-level, from a fixed seed. After every input each parameter must be finite
// and inside its range, every step finite, and the next block must render finite audio.
//
//   tessaron-state-fuzz [--inputs N] [--seed S] [files...]
//
// Files given on the command line are loaded as they are (to replay an input).
// Exit code 0 when every input passed, 1 at the first failure (the input is written
// to state-fuzz-failure.bin).

#include "core/ParameterLayout.h"
#include "core/PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>

namespace
{
using TS::TessaronAudioProcessor;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// getStateInformation appends to nothing here: the block starts empty, so what comes back is
// exactly one saved state.
juce::MemoryBlock save (TessaronAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Produces the same container that getXmlFromBinary reads: a four-byte magic number, a four-byte
// little-endian length, the XML text and a closing zero byte. The header is rebuilt from the
// document, so document-level damage still arrives with a consistent length.
juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Valid states to start from: defaults, values everywhere, an older version's document. */
std::vector<juce::MemoryBlock> makeSeeds()
{
    // Order matters to main(): index 0 holds the defaults, 1 to 3 the random variants and 4 the
    // renamed document. main() uses index 1 for the exact-restore check, so it has to stay a state
    // that this processor saved itself.
    std::vector<juce::MemoryBlock> seeds;
    TessaronAudioProcessor p;
    seeds.push_back (save (p));

    // Fixed and separate from --seed, so the starting states stay the same whatever seed the
    // damage uses.
    juce::Random random (5);
    for (int variant = 0; variant < 3; ++variant)
    {
        // setValueNotifyingHost takes the normalised value, so 0 to 1 covers the full range of
        // each parameter.
        for (auto* param : p.getParameters())
            param->setValueNotifyingHost (random.nextFloat());
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 16; ++i)
                p.setStepValue (m, i, random.nextFloat() * 2.0f - 1.0f);
        // Alternates 0, 1, 0 over the three variants, so both values get saved.
        p.themeIndex = variant & 1;
        seeds.push_back (save (p));
    }

    // Starts from the last random variant rather than the defaults, so the renamed parameter
    // carries a value of its own.
    auto old = juce::AudioProcessor::getXmlFromBinary (seeds.back().getData(), (int) seeds.back().getSize());
    for (auto* child : old->getChildIterator())
        if (child->getStringAttribute ("id") == "heat")
            child->setAttribute ("id", "warmth");
    seeds.push_back (wrap (*old));
    return seeds;
}

// Texts that number parsers treat differently: non-finite words, values that fit a double but
// overflow a float (1e39), values that overflow both (1e400), denormals, integers just past 32
// bits, and malformed or partly numeric text.
const char* const kOddValues[] = {
    "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "1e39", "-1e39", "1e308", "1e400", "-1e400",
    "3.4028235e38", "1.17549435e-38", "1e-45", "0", "-0", "", " ", "abc", "0x10", "1,5", "--1",
    "-2147483648", "2147483648", "99999999999999999999", "-99999999999999999999", "12abc", "1e",
    "0.5", "-1", "1", "2", "24", "25", "116", "-100000", "\xc3\xa9", "1.0000001",
};

// One call in four each: a listed odd value, a decimal, a full-range integer, or free text. The
// decimal scales -0.5..0.5 by 10^0 to 10^11, so it reaches about 5e10 either way.
juce::String randomValueText (juce::Random& r)
{
    switch (r.nextInt (4))
    {
        case 0:  return kOddValues[r.nextInt ((int) std::size (kOddValues))];
        case 1:  return juce::String ((r.nextDouble() - 0.5) * std::pow (10.0, r.nextInt (12)));
        case 2:  return juce::String (r.nextInt());
        default:
        {
            juce::String s;
            // Zero to seven printable ASCII characters, codes 32 to 126. Quotes, '<' and '&' can
            // occur; the XML writer escapes them, so they arrive as attribute content and not as
            // broken markup.
            for (int i = r.nextInt (8); --i >= 0;)
                s << (juce::juce_wchar) (32 + r.nextInt (95));
            return s;
        }
    }
}

// Returns the root for one call in ten, or when no children are left; otherwise a direct child.
// Elements nested deeper are not picked. The result is never null and stays owned by the tree.
juce::XmlElement* randomElement (juce::XmlElement& root, juce::Random& r)
{
    const int n = root.getNumChildElements();
    if (n == 0 || r.nextInt (10) == 0)
        return &root;
    return root.getChildElement (r.nextInt (n));
}

/** Damage at the document level: attribute values, names, children, the root. */
juce::MemoryBlock mutateDocument (const juce::MemoryBlock& seed, juce::Random& r)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (seed.getData(), (int) seed.getSize());
    if (xml == nullptr)
        return seed;

    static const char* const names[] = { "value", "id", "theme", "s0", "s7", "s15", "m1s0", "m1s15", "base64:value" };
    static const char* const tags[] = { "PARAM", "StepSequencer", "UIPrefs", "Tessaron", "Other" };
    static const char* const ids[] = { "morph", "mode", "heat", "warmth", "resolution", "relayPulse", "outputVolDb",
                                       "seqBars", "mod2Target", "", "unknown" };

    // Runs one to six times. The element is picked afresh on each pass because an earlier edit may
    // have deleted the previous one.
    for (int edits = 1 + r.nextInt (6); --edits >= 0;)
    {
        auto* e = randomElement (*xml, r);
        switch (r.nextInt (9))
        {
            case 0: // a different value for an existing attribute
            case 1:
                // An earlier edit may have dropped every attribute, and nextInt needs a range
                // above zero.
                if (e->getNumAttributes() > 0)
                    e->setAttribute (e->getAttributeName (r.nextInt (e->getNumAttributes())), randomValueText (r));
                break;
            case 2: e->setAttribute (names[r.nextInt ((int) std::size (names))], randomValueText (r)); break;
            case 3: e->setAttribute ("id", ids[r.nextInt ((int) std::size (ids))]); break;
            case 4: e->setTagName (tags[r.nextInt ((int) std::size (tags))]); break;
            case 5: // duplicate a child
                // The copy keeps its id, so the loader meets two entries for the same parameter.
                // The root takes ownership of the new element.
                if (e != xml.get())
                    xml->addChildElement (new juce::XmlElement (*e));
                break;
            case 6: // remove a child
                // The root is owned by xml and is no child of itself. For a child, true also
                // deletes it, so e must not be used afterwards.
                if (e != xml.get())
                    xml->removeChildElement (e, true);
                break;
            case 7: // nest something
                e->createNewChildElement (tags[r.nextInt ((int) std::size (tags))])->setAttribute ("value", randomValueText (r));
                break;
            default: // drop every attribute
                e->removeAllAttributes();
                break;
        }
    }

    return wrap (*xml);
}

/** Damage at the byte level: flips, interesting bytes, cuts, insertions, header fields. */
juce::MemoryBlock mutateBytes (const juce::MemoryBlock& seed, juce::Random& r)
{
    // Works on a copy, because the caller keeps reusing the seeds.
    juce::MemoryBlock b (seed);

    for (int edits = 1 + r.nextInt (4); --edits >= 0;)
    {
        // Fetched again for each edit: resizing, inserting or replacing the block can move its
        // memory and change its size. Earlier edits can also leave it empty, hence the size tests
        // below.
        auto* bytes = static_cast<juce::uint8*> (b.getData());
        const auto size = b.getSize();

        switch (r.nextInt (8))
        {
            case 0:
                if (size > 0)
                    bytes[(size_t) r.nextInt ((int) size)] ^= (juce::uint8) (1 << r.nextInt (8));
                break;
            case 1:
            {
                static const juce::uint8 interesting[] = { 0, 0xff, 0x7f, 0x80, '<', '>', '"', '&', '=', '/' };
                if (size > 0)
                    bytes[(size_t) r.nextInt ((int) size)] = interesting[r.nextInt ((int) std::size (interesting))];
                break;
            }
            // Cuts to any length from 0 up to the present size, which leaves the block as it is.
            case 2: b.setSize ((size_t) r.nextInt ((int) size + 1)); break;
            case 3:
            {
                juce::MemoryBlock extra ((size_t) r.nextInt (64));
                r.fillBitsRandomly (extra.getData(), extra.getSize());
                // The position may equal size, which appends.
                b.insert (extra.getData(), extra.getSize(), (size_t) r.nextInt ((int) size + 1));
                break;
            }
            case 4:
                if (size > 0)
                {
                    const auto at = (size_t) r.nextInt ((int) size);
                    // Removes at most what follows the position: with size 100 and at 90, 0 to 10
                    // bytes.
                    b.removeSection (at, (size_t) r.nextInt ((int) (size - at) + 1));
                }
                break;
            case 5: // the length field
                if (size >= 8)
                {
                    static const juce::uint32 lengths[] = { 0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu };
                    // Either an extreme value or a near miss. An intact block is 8 header bytes,
                    // the text and a zero byte, so the true length is size - 9. A 509-byte block
                    // holds 500 bytes of text and gets 498 to 502 here.
                    const auto length = r.nextBool() ? lengths[r.nextInt ((int) std::size (lengths))]
                                                     : (juce::uint32) ((int) size - 9 + r.nextInt (5) - 2);
                    static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
                }
                break;
            case 6: // the magic number
                // XOR with 1 to 255 always changes the byte; a zero would leave it alone.
                if (size >= 4)
                    bytes[r.nextInt (4)] ^= (juce::uint8) (1 + r.nextInt (255));
                break;
            default:
            {
                juce::MemoryBlock noise ((size_t) r.nextInt (300) + 1); // never empty: assigning an empty MemoryBlock passes memcpy a null pointer
                r.fillBitsRandomly (noise.getData(), noise.getSize());
                // Half the time the noise keeps the block's first four bytes, so it can get past
                // the magic number test and reach the code behind it. Otherwise it would nearly
                // always be rejected there.
                if (r.nextBool() && noise.getSize() >= 8 && size >= 4)
                    noise.copyFrom (b.getData(), 0, 4);
                b = noise;
                break;
            }
        }
    }

    return b;
}

// Keeps one processor alive through all inputs, so whatever one input leaves behind is present
// when the next is loaded. A failure can therefore depend on earlier inputs; running again with
// the same seed repeats that history.
class Checker
{
public:
    Checker()
    {
        processor.setRateAndBufferSizeDetails (kRate, kBlock);
        processor.prepareToPlay (kRate, kBlock);
        // processBlock takes its input and returns its output in the same buffer, so it needs the
        // larger of the two channel counts.
        io.setSize (std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), kBlock);
        processor.onStateRestored = [this] { ++restores; };
    }

    /** Loads a valid saved state: saving again must give exactly its bytes. */
    bool restoresExactly (const juce::MemoryBlock& state)
    {
        // run() leaves both modulators switched on, so the bytes match only if the load overwrites
        // what earlier inputs left.
        processor.setStateInformation (state.getData(), (int) state.getSize());
        // Offsets the restore this load reports through onStateRestored, so the total counts run()
        // alone.
        --restores;
        return save (processor) == state;
    }

    /** How many inputs were accepted as documents. */
    int restores = 0;

    /** Loads the block and checks the invariants; returns an empty string when they hold. */
    juce::String run (const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // No message loop runs in this program, so a pending asynchronous update is carried out
        // here, before the checks.
        processor.handleUpdateNowIfNeeded();

        for (int i = 0; i < TS::kNumParameters; ++i)
        {
            auto* param = processor.parameters.getParameter (TS::kParameterIds[i]);
            const float raw = processor.parameters.getRawParameterValue (TS::kParameterIds[i])->load();
            const auto& range = param->getNormalisableRange();
            const float normalised = param->getValue();

            // The finite test is needed besides the bounds: NaN compares false with both and would
            // slip through.
            if (! std::isfinite (raw) || raw < range.start || raw > range.end)
                return juce::String ("parameter ") + TS::kParameterIds[i] + " = " + juce::String (raw);
            if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                return juce::String ("parameter ") + TS::kParameterIds[i] + " normalised " + juce::String (normalised);
        }

        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 16; ++i)
                if (! std::isfinite (processor.getStepValue (m, i)))
                    return "step " + juce::String (m) + "/" + juce::String (i) + " not finite";

        // Both modulators on, so the restored steps reach the audio.
        for (const char* id : { "seqEnabled", "seqEnabled2" })
            processor.parameters.getParameter (id)->setValueNotifyingHost (1.0f);
        // Carries out whatever update the two switches queued, so the block below is rendered with
        // them applied.
        processor.handleUpdateNowIfNeeded();

        // Refilled each time, since the previous processBlock overwrote the buffer.
        for (int ch = 0; ch < io.getNumChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
                io.setSample (ch, i, noise.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        processor.processBlock (io, midi);

        for (int ch = 0; ch < processor.getTotalNumOutputChannels(); ++ch)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (io.getSample (ch, i)))
                    return "output not finite at channel " + juce::String (ch) + " sample " + juce::String (i);

        // The state must still save and load.
        const auto again = save (processor);
        // Only asks that the saved state parses as XML; its values may differ from the input.
        if (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()) == nullptr)
            return "the state no longer saves";

        return {};
    }

private:
    TessaronAudioProcessor processor;
    juce::AudioBuffer<float> io;
    // Its own generator, so the audio input draws nothing from the sequence that makes the damage.
    juce::Random noise { 11 };
};

// The index counts files, seed states or generated inputs, depending on the caller. The return
// value is main's exit code.
int fail (const juce::MemoryBlock& input, const juce::String& why, int index)
{
    std::fprintf (stderr, "input %d: %s\n", index, why.toRawUTF8());
    juce::File::getCurrentWorkingDirectory().getChildFile ("state-fuzz-failure.bin").replaceWithData (input.getData(), input.getSize());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Declared before any processor, so JUCE is set up first and shut down last.
    juce::ScopedJuceInitialiser_GUI juce;

    // -1 matches no input number, so nothing is kept by default.
    int inputs = 2000, keep = -1;
    juce::int64 seed = 1;
    juce::StringArray files;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--inputs" && i + 1 < argc)
            inputs = juce::String (argv[++i]).getIntValue();
        else if (arg == "--keep" && i + 1 < argc)   // write input number N to state-fuzz-input.bin first
            keep = juce::String (argv[++i]).getIntValue();
        else if (arg == "--seed" && i + 1 < argc)
            seed = juce::String (argv[++i]).getLargeIntValue();
        else
            files.add (arg);
    }

    Checker checker;

    if (! files.isEmpty())
    {
        for (int i = 0; i < files.size(); ++i)
        {
            juce::MemoryBlock input;
            juce::File (files[i]).loadFileAsData (input);
            if (const auto why = checker.run (input); why.isNotEmpty())
                return fail (input, why, i);
        }
        std::printf ("%d files passed\n", files.size());
        return 0;
    }

    const auto seeds = makeSeeds();
    // The undamaged seeds go first, so a failure here points to the states themselves and not to
    // the damage.
    for (int i = 0; i < (int) seeds.size(); ++i)
        if (const auto why = checker.run (seeds[(size_t) i]); why.isNotEmpty())
            return fail (seeds[(size_t) i], "seed state: " + why, i);

    // One generator chooses the seed state and all damage. Adding or removing a single draw
    // changes every input after it for a given seed.
    juce::Random random (seed);
    for (int i = 0; i < inputs; ++i)
    {
        const auto& from = seeds[(size_t) random.nextInt ((int) seeds.size())];
        // One input in three is damaged as bytes, the others as documents. The next step adds byte
        // damage to a quarter of either kind.
        auto input = random.nextInt (3) == 0 ? mutateBytes (from, random) : mutateDocument (from, random);
        if (random.nextInt (4) == 0)
            input = mutateBytes (input, random);

        // Written before the run, so the file exists even if loading that input brings the process
        // down.
        if (i == keep)
            juce::File::getCurrentWorkingDirectory().getChildFile ("state-fuzz-input.bin").replaceWithData (input.getData(), input.getSize());

        if (const auto why = checker.run (input); why.isNotEmpty())
            return fail (input, why, i);

        // Whatever came before, a good project still loads exactly.
        if (i % 500 == 499 && ! checker.restoresExactly (seeds[1]))
            return fail (input, "a valid state no longer restores exactly after this input", i);
    }

    // Each seed state also went through run() and counted as a restore, so they are taken off:
    // 1605 restores with 5 seeds prints 1600.
    std::printf ("%d inputs passed, %d of them loaded as documents\n", inputs, checker.restores - (int) seeds.size());
    return 0;
}
