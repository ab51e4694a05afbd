// Saving and restoring the processor's state on the processor object: the document,
// the exact round trip, the "warmth" migration, and every kind of bad block.

#include "core/ParameterLayout.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace TS;
using namespace TS::test;

namespace
{
/** Everything a restore may change: the 75 raw parameter values, the 32 steps, the theme. */
struct Snapshot
{
    // Reads the live values one by one, so take it only while nothing else is changing the
    // processor. Parameters are stored in the order of kParameterIds, which lets a failed index be
    // named in the tests.
    explicit Snapshot (const TessaronAudioProcessor& p)
    {
        for (int i = 0; i < kNumParameters; ++i)
            params[i] = p.parameters.getRawParameterValue (kParameterIds[i])->load();
        for (int m = 0; m < 2; ++m)
            for (int i = 0; i < 16; ++i)
                steps[m][i] = p.getStepValue (m, i);
        theme = p.themeIndex.load();
    }

    // Compares bit patterns, not numbers: 0.0 and -0.0 count as different, and a NaN equals a NaN
    // with the same bits. The arrays are compared separately from the theme, so no padding can
    // enter the result.
    bool operator== (const Snapshot& o) const
    {
        return std::memcmp (params, o.params, sizeof (params)) == 0
            && std::memcmp (steps, o.steps, sizeof (steps)) == 0 && theme == o.theme;
    }

    float params[kNumParameters];
    // Indexed by modulator, then step. In the document, steps[0][i] is the attribute "s<i>" and
    // steps[1][i] is "m1s<i>".
    float steps[2][16];
    int theme;
};

juce::MemoryBlock save (TessaronAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (TessaronAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Gives null when JUCE's binary wrapper or the XML inside it cannot be read, so callers assert on
// the result or pass blocks they have just saved.
std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock wrap (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Builds a block from hand-written XML. The text must be well formed, because the parse result is
// dereferenced; it may still hold attribute values that make no sense, which is what most callers
// want to test.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    auto xml = juce::parseXML (xmlText);
    jassert (xml != nullptr);
    return wrap (*xml);
}

// The value in the parameter's own units (for example 80 for "morph"), not the normalised 0 to 1
// that setValueNotifyingHost takes.
float rawValue (TessaronAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// getDefaultValue() is normalised, so it is converted to the units that rawValue() returns before
// the two can be compared.
float defaultValue (TessaronAudioProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    return param->convertFrom0to1 (param->getDefaultValue());
}

/** Moves every parameter away from its value (to normalised 0.2 or 0.8), every step
    and the theme. */
void changeEverything (TessaronAudioProcessor& p)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* param = p.parameters.getParameter (kParameterIds[i]);
        // The target lies at least 0.3 away from the old value: 0.5 goes to 0.2, and 0.49 goes to
        // 0.8. A switch flips for the same reason.
        param->setValueNotifyingHost (param->getValue() < 0.5f ? 0.8f : 0.2f);
    }
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            p.setStepValue (m, i, p.getStepValue (m, i) > 0.0f ? -0.7f : 0.9f);
    p.toggleTheme();
    // The Morph macro's update stays pending: a restore must cancel it.
}

/** A fresh processor with non-default values everywhere, so a restore that takes
    defaults shows. */
void setDistinctState (TessaronAudioProcessor& p)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* param = p.parameters.getParameter (kParameterIds[i]);
        // Spreads the normalised values over 0 to 1 by wrapping: index 0 gets 0.137, and index 7
        // gets 1.096 - 1 = 0.096.
        param->setValueNotifyingHost (std::fmod (0.137f * (float) (i + 1), 1.0f));
    }
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            p.setStepValue (m, i, (float) ((i * 7 + m * 5) % 17) / 8.0f - 1.0f);
    p.themeIndex = 1;
    // Moving "morph" above leaves an update pending. It is run here so that it cannot rewrite the
    // levels after a test has taken its snapshot.
    p.handleUpdateNowIfNeeded();
}
} // namespace

//==============================================================================
TEST (State, DocumentLayout)
{
    TessaronAudioProcessor p;
    setDistinctState (p);
    const auto block = save (p);

    // JUCE's binary wrapper: magic, text length, text, a zero byte.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Eight bytes of header (magic and length), the text, and one closing zero. A text of 100
    // bytes makes a block of 109.
    EXPECT_EQ (block.getSize(), 8u + length + 1u);
    EXPECT_EQ (bytes[8 + length], 0);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) bytes + 8, (int) length).startsWith ("<?xml"));

    const auto xml = documentOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Tessaron"));
    // One child for each parameter, then "StepSequencer" and "UIPrefs". The checks below go by
    // position, so the order of the children is part of the format.
    ASSERT_EQ (xml->getNumChildElements(), kNumParameters + 2);

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto* child = xml->getChildElement (i);
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        EXPECT_EQ (child->getStringAttribute ("id"), kParameterIds[i]);
        // The text is read as a double and narrowed to float. The comparison is exact, so the
        // written text must carry enough digits to give the same float back.
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), rawValue (p, kParameterIds[i])) << kParameterIds[i];
    }

    const auto* steps = xml->getChildElement (kNumParameters);
    ASSERT_TRUE (steps->hasTagName ("StepSequencer"));
    ASSERT_EQ (steps->getNumAttributes(), 32);
    for (int i = 0; i < 16; ++i)
    {
        // The attribute order is fixed too: s0 to s15 first, then m1s0 to m1s15.
        EXPECT_EQ (steps->getAttributeName (i), "s" + juce::String (i));
        EXPECT_EQ (steps->getAttributeName (16 + i), "m1s" + juce::String (i));
        EXPECT_EQ ((float) steps->getDoubleAttribute ("s" + juce::String (i)), p.getStepValue (0, i));
        EXPECT_EQ ((float) steps->getDoubleAttribute ("m1s" + juce::String (i)), p.getStepValue (1, i));
    }

    const auto* prefs = xml->getChildElement (kNumParameters + 1);
    ASSERT_TRUE (prefs->hasTagName ("UIPrefs"));
    EXPECT_EQ (prefs->getStringAttribute ("theme"), "1");
}

TEST (State, SaveChangeEverythingRestore)
{
    TessaronAudioProcessor p;
    setDistinctState (p);
    p.setStepValue (1, 9, 0.123456789f);   // a value that needs every bit of the float
    const Snapshot saved (p);
    const auto block = save (p);

    changeEverything (p);
    const Snapshot changed (p);
    // Shows that each value really moved. Otherwise a restore that skipped a parameter could still
    // pass the comparison below.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NE (changed.params[i], saved.params[i]) << kParameterIds[i];
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_NE (changed.steps[m][i], saved.steps[m][i]);
    EXPECT_NE (changed.theme, saved.theme);

    int restoredCalls = 0;
    // The snapshot is taken inside the callback, so parameters, steps and theme must all be in
    // place by the time listeners are told, not just when the load returns.
    p.onStateRestored = [&] { ++restoredCalls; EXPECT_TRUE (Snapshot (p) == saved); };
    load (p, block);
    // changeEverything() left a Morph update pending. If the load had not cancelled it, it would
    // run here and overwrite the restored levels.
    p.handleUpdateNowIfNeeded();

    EXPECT_EQ (restoredCalls, 1);
    EXPECT_TRUE (Snapshot (p) == saved);
    EXPECT_FALSE (p.restoringState.load());

    // And into a fresh instance; saving it again gives the same bytes.
    TessaronAudioProcessor fresh;
    load (fresh, block);
    EXPECT_TRUE (Snapshot (fresh) == saved);
    // Comparing bytes is stricter than comparing values: it also covers the order of children and
    // attributes and the way numbers are written.
    EXPECT_EQ (save (fresh), block);
}

TEST (State, RestoringMorphDoesNotRewriteTheLevels)
{
    TessaronAudioProcessor p;
    ProcessorRig rig;
    rig.set ("morph", 80.0f);
    // The levels are set after "morph" and differ from one another, so the saved block holds a
    // combination that a rerun of the macro would disturb.
    rig.set ("fxLevel", 10.0f);
    rig.set ("sig1Level", 20.0f);
    rig.set ("sig2Level", 30.0f);
    const auto block = save (rig.processor);

    load (p, block);
    // Gives a wrongly triggered macro two chances to show itself: a pending update is run at once,
    // and the message loop then delivers whatever else was queued.
    p.handleUpdateNowIfNeeded();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (rawValue (p, "morph"), 80.0f);
    EXPECT_EQ (rawValue (p, "fxLevel"), 10.0f);
    EXPECT_EQ (rawValue (p, "sig1Level"), 20.0f);
    EXPECT_EQ (rawValue (p, "sig2Level"), 30.0f);

    // Outside a restore Morph still drives the macro.
    auto* morph = p.parameters.getParameter ("morph");
    // Shows that the restore has not switched the macro off for good: at morph 0 it must move
    // sig1Level from the restored 20 to 100.
    morph->setValueNotifyingHost (morph->convertTo0to1 (0.0f));
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (rawValue (p, "sig1Level"), 100.0f);
}

TEST (State, WarmthFromAnOlderVersionBecomesHeat)
{
    TessaronAudioProcessor p;
    p.parameters.getParameter ("heat")->setValueNotifyingHost (0.9f);

    struct Row { const char* what; const char* params; float heat; };
    const Row rows[] = {
        { "warmth only", R"(<PARAM id="warmth" value="40"/>)", 40.0f },
        { "only the first warmth", R"(<PARAM id="warmth" value="40"/><PARAM id="warmth" value="70"/>)", 40.0f },
        { "no heat at all: default", R"(<PARAM id="morph" value="50"/>)", 0.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.what);
        // Set again for each row, so that "heat" starts well away from its default. In the last
        // row a result of 0 can then only come from the load, not from a value left by the row
        // before.
        p.parameters.getParameter ("heat")->setValueNotifyingHost (0.9f);
        load (p, wrap (juce::String ("<Tessaron>") + r.params + "</Tessaron>"));
        EXPECT_EQ (rawValue (p, "heat"), r.heat);
    }

    // The second "warmth" stays an unknown ID and is saved back as it was.
    load (p, wrap (R"(<Tessaron><PARAM id="warmth" value="40"/><PARAM id="warmth" value="70"/></Tessaron>)"));
    const auto xml = documentOf (save (p));
    // The comparisons below add 1 for each match. Of the two "warmth" entries loaded, one must
    // come back as "heat" and the other under its old ID.
    int heats = 0, warmths = 0;
    for (auto* child : xml->getChildIterator())
    {
        heats += child->getStringAttribute ("id") == "heat";
        warmths += child->getStringAttribute ("id") == "warmth";
    }
    EXPECT_EQ (heats, 1);
    EXPECT_EQ (warmths, 1);
}

TEST (State, PartialDocuments)
{
    TessaronAudioProcessor p;
    setDistinctState (p);
    const Snapshot before (p);

    // No "UIPrefs": the theme stays; no "StepSequencer": the steps stay.
    load (p, wrap (R"(<Tessaron><PARAM id="morph" value="20"/></Tessaron>)"));
    EXPECT_EQ (p.themeIndex.load(), 1);
    // A missing "StepSequencer" element keeps the steps, unlike a missing attribute inside the
    // element, which sets that step to 0 (tested further down).
    EXPECT_EQ (std::memcmp (Snapshot (p).steps, before.steps, sizeof (before.steps)), 0);
    EXPECT_EQ (rawValue (p, "morph"), 20.0f);
    EXPECT_EQ (rawValue (p, "mode"), defaultValue (p, "mode"));   // absent parameters take their defaults

    // The next save still writes a value for every parameter, in creation order.
    {
        // A fresh processor is used so that the values for absent parameters cannot come from an
        // earlier load or from setDistinctState().
        TessaronAudioProcessor fresh;
        load (fresh, wrap (R"(<Tessaron><PARAM id="morph" value="20"/></Tessaron>)"));
        const auto xml = documentOf (save (fresh));
        for (int i = 0; i < kNumParameters; ++i)
        {
            EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), kParameterIds[i]);
            EXPECT_TRUE (xml->getChildElement (i)->hasAttribute ("value")) << kParameterIds[i];
        }
    }

    // Only "s3": step 3 of modulator 1 and every other step 0; theme absent reads 0.
    load (p, wrap (R"(<Tessaron><StepSequencer s3="0.625"/><UIPrefs/></Tessaron>)"));
    // The steps still hold the patterns from setDistinctState() at this point, so the zeros prove
    // that absent attributes overwrite old values.
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (p.getStepValue (m, i), (m == 0 && i == 3) ? 0.625f : 0.0f) << m << " " << i;
    EXPECT_EQ (p.themeIndex.load(), 0);

    // Step values are not clamped; any theme other than 1 is kept as given.
    load (p, wrap (R"(<Tessaron><StepSequencer s0="1.5" m1s15="-3"/><UIPrefs theme="7"/></Tessaron>)"));
    EXPECT_EQ (p.getStepValue (0, 0), 1.5f);
    EXPECT_EQ (p.getStepValue (1, 15), -3.0f);
    EXPECT_EQ (p.themeIndex.load(), 7);
}

TEST (State, ValuesThatAreNotFiniteNumbers)
{
    TessaronAudioProcessor p;
    setDistinctState (p);

    // Parameters: a value that reads as NaN or infinity takes the parameter's default;
    // text reads as 0 and finite values are clamped into range by the parameter.
    struct Row { const char* id; const char* value; float expected; };
    // The rows differ in the path they take. "1e400" is too large for a double, becomes infinity
    // and so gives the default 0. "1e30" is finite and is clamped to the upper limit 2000.
    // "banana" reads as 0 and is raised to the lower limit 0.5. "-7" is an ordinary value that
    // must come through.
    const Row rows[] = {
        { "vocAttack", "nan", 5.0f },      { "fxHiCut", "inf", 8000.0f },   { "outputVolDb", "-inf", 0.0f },
        { "morph", "NaN", 50.0f },         { "mode", "nan", 0.0f },         { "seqEnabled", "inf", 0.0f },
        { "scAttack", "banana", 0.5f },    { "fxLowCut", "1e30", 2000.0f }, { "heat", "1e400", 0.0f },
        { "mathTilt", "-7", -7.0f },
    };

    // s4 is finite as a double but too large for a float, so a check made before narrowing would
    // miss it. s5 and m1s1 are valid and show that one bad step does not spoil its neighbours.
    juce::String doc = "<Tessaron><StepSequencer s0=\"nan\" s1=\"inf\" s2=\"-inf\" s3=\"text\" s4=\"1e300\" s5=\"0.25\""
                       " m1s0=\"NaN\" m1s1=\"2.5\"/><UIPrefs theme=\"99999999999999999999\"/>";
    for (const auto& r : rows)
        doc << "<PARAM id=\"" << r.id << "\" value=\"" << r.value << "\"/>";
    doc << "</Tessaron>";

    load (p, wrap (doc));

    for (const auto& r : rows)
        EXPECT_NEAR (rawValue (p, r.id), r.expected, std::abs (r.expected) * 1e-5f) << r.id << " = " << r.value;

    // Goes over all parameters, including those the document leaves out, since they are reset by
    // the same load.
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* param = p.parameters.getParameter (kParameterIds[i]);
        const float v = rawValue (p, kParameterIds[i]);
        const auto& range = param->getNormalisableRange();
        EXPECT_TRUE (std::isfinite (v) && v >= range.start && v <= range.end) << kParameterIds[i] << " = " << v;
        EXPECT_TRUE (std::isfinite (param->getValue())) << kParameterIds[i];
    }

    const float expectedSteps[] = { 0, 0, 0, 0, 0, 0.25f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (p.getStepValue (0, i), expectedSteps[i]) << "s" << i;
    EXPECT_EQ (p.getStepValue (1, 0), 0.0f);
    EXPECT_EQ (p.getStepValue (1, 1), 2.5f);
    // A theme number beyond the range of int ends at the nearest limit instead of wrapping round.
    EXPECT_EQ (p.themeIndex.load(), std::numeric_limits<int>::max());

    load (p, wrap (R"(<Tessaron><UIPrefs theme="-2147483648"/></Tessaron>)"));
    EXPECT_EQ (p.themeIndex.load(), std::numeric_limits<int>::min());
    load (p, wrap (R"(<Tessaron><UIPrefs theme=" 1"/></Tessaron>)"));
    EXPECT_EQ (p.themeIndex.load(), 1);

    // The processor keeps rendering finite audio after such a document.
    ProcessorRig rig;
    // Both temporary blocks live until the call has returned, and they are built from the same
    // text, so the size matches the data.
    rig.processor.setStateInformation (wrap (doc).getData(), (int) wrap (doc).getSize());
    // The document's "inf" put seqEnabled at its default 0, so it has to be switched on before
    // rendering.
    rig.set ("seqEnabled", 1.0f);
    EXPECT_TRUE (allFinite (rig.render (makeNoise (2, 4096, 1), makeNoise (2, 4096, 2))));
}

TEST (State, BlocksThatAreNotOurDocumentChangeNothing)
{
    TessaronAudioProcessor reference;
    setDistinctState (reference);
    const auto good = save (reference);
    const auto* goodBytes = static_cast<const char*> (good.getData());
    // The block size less the 8 header bytes and the closing zero.
    const auto textLength = (int) good.getSize() - 9;

    // Copies the good block and replaces only its length field, the second 32-bit word, stored
    // little-endian. The magic and the text stay valid, so the length alone must cause the
    // rejection.
    const auto withLength = [&] (juce::uint32 length)
    {
        auto b = good;
        static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return b;
    };

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "8 bytes", juce::MemoryBlock (goodBytes, 8) });
    cases.push_back ({ "1 byte", juce::MemoryBlock (goodBytes, 1) });
    {
        auto b = good;
        // Flips the lowest bit of the first byte and leaves everything else intact.
        static_cast<char*> (b.getData())[0] ^= 1;
        cases.push_back ({ "wrong magic", b });
    }
    cases.push_back ({ "zero length", withLength (0) });
    // The low bits still hold the true length. Read as a signed number the field is negative, so a
    // check for "too large" alone would let it through.
    cases.push_back ({ "length with the top bit set", withLength (0x80000000u | (juce::uint32) textLength) });
    // After the header come textLength + 1 bytes, counting the closing zero, so this length
    // reaches one byte past the end of the block.
    cases.push_back ({ "length beyond the block", withLength ((juce::uint32) textLength + 2) });
    // The header still announces the full length, unlike the next case, where the length is
    // corrected to fit and only the broken XML can give the block away.
    cases.push_back ({ "truncated block", juce::MemoryBlock (goodBytes, good.getSize() / 2) });
    {
        auto b = juce::MemoryBlock (goodBytes, good.getSize() - 40);
        static_cast<juce::uint32*> (b.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) b.getSize() - 8);
        cases.push_back ({ "truncated XML with a matching length", b });
    }
    {
        juce::Random random (42);
        juce::MemoryBlock b (3000);
        random.fillBitsRandomly (b.getData(), b.getSize());
        cases.push_back ({ "random bytes", b });
        // Only the first four bytes are replaced. The length field stays random, as does the text.
        b.copyFrom (goodBytes, 0, 4);
        cases.push_back ({ "random bytes after the magic", b });
    }
    {
        auto xml = documentOf (good);
        // The content is otherwise a complete document, so the root tag is the only ground for
        // refusing it.
        xml->setTagName ("OtherPlugin");
        cases.push_back ({ "another plug-in's document", wrap (*xml) });
    }
    {
        juce::MemoryOutputStream out;
        // writeInt() stores little-endian, as the wrapper expects; 11 is the exact length of the
        // text.
        out.writeInt ((int) 0x21324356);
        out.writeInt (11);
        out.write ("hello world", 11);
        out.writeByte (0);
        cases.push_back ({ "text that is not XML", out.getMemoryBlock() });
    }

    {
        // A lead byte without its continuation bytes: JUCE's parser would read past the text.
        auto b = good;
        auto* text = static_cast<char*> (b.getData()) + 8;
        // The + 7 steps over value=" to the first character of the value. indexOf() counts
        // characters while text[at] counts bytes; the two agree as long as the text before that
        // point is plain ASCII.
        const auto at = juce::String::fromUTF8 (text, textLength).indexOf ("value=\"") + 7;
        text[at] = (char) 0xf6;
        cases.push_back ({ "invalid UTF-8", b });
    }
    {
        // The XML is well formed and has the right root tag, so the depth is the only thing wrong
        // with it. Appending to a std::string keeps building the 700000 bytes of tags cheap.
        std::string deep ("<?xml version=\"1.0\"?><Tessaron>");
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        for (int i = 0; i < 100000; ++i)
            deep += "</a>";
        deep += "</Tessaron>";
        juce::MemoryOutputStream out;
        out.writeInt ((int) 0x21324356);
        out.writeInt ((int) deep.size());
        out.write (deep.data(), deep.size());
        out.writeByte (0);
        cases.push_back ({ "nested 100000 levels deep", out.getMemoryBlock() });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own processor, so damage done by one block cannot hide or cause a
        // failure in the next.
        TessaronAudioProcessor p;
        setDistinctState (p);
        const Snapshot before (p);
        bool called = false;
        p.onStateRestored = [&] { called = true; };

        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_TRUE (Snapshot (p) == before);
        EXPECT_FALSE (called);
        // The parameter tree must keep its own type. Had a foreign document replaced the tree, the
        // raw values could still look unchanged.
        EXPECT_TRUE (p.parameters.state.hasType ("Tessaron"));
    }

    TessaronAudioProcessor p;
    // A null pointer with a positive size, then a valid pointer with a negative size. There is no
    // result to compare: the calls just have to return.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (goodBytes, -5);
}

TEST (State, BinaryAttributesAreIgnored)
{
    // A "base64:" attribute would be decoded with a size taken from its own text.
    TessaronAudioProcessor p;
    load (p, wrap (R"(<Tessaron><PARAM id="morph" value="30" base64:value="99999999999.abc"/>)"
                   R"(<StepSequencer s1="0.5" base64:s2="4.AAAA"/></Tessaron>)"));
    // The ordinary attributes beside the binary ones still count, so the element as a whole is not
    // thrown away. s2 exists only in binary form and therefore reads as absent, which is 0.
    EXPECT_EQ (rawValue (p, "morph"), 30.0f);
    EXPECT_EQ (p.getStepValue (0, 1), 0.5f);
    EXPECT_EQ (p.getStepValue (0, 2), 0.0f);
}

TEST (State, ChildrenThatAreNotParametersHaveNoEffect)
{
    // The value tree would link a parameter to any child carrying its ID.
    TessaronAudioProcessor p;
    load (p, wrap (R"(<Tessaron><Other id="morph" value="10"/><Tessaron id="scRelease" value="nan"/>)"
                   R"(<PARAM id="heat" value="12"><PARAM id="fxLevel" value="3"/></PARAM></Tessaron>)"));
    // 50 and 100 are the defaults of "morph" and "fxLevel": neither the foreign child nor the
    // PARAM nested inside another PARAM may set a value. "heat" is a direct PARAM child and does.
    EXPECT_EQ (rawValue (p, "morph"), 50.0f);
    EXPECT_TRUE (std::isfinite (rawValue (p, "scRelease")));
    EXPECT_EQ (rawValue (p, "heat"), 12.0f);
    EXPECT_EQ (rawValue (p, "fxLevel"), 100.0f);

    const auto xml = documentOf (save (p));
    // The foreign children are dropped on loading rather than carried along into the next save.
    EXPECT_EQ (xml->getNumChildElements(), kNumParameters + 2);
    EXPECT_EQ (xml->getChildByName ("Other"), nullptr);
}

TEST (State, DuplicateChildrenLeaveNoStaleCopyBehind)
{
    TessaronAudioProcessor p;
    load (p, wrap (R"(<Tessaron><StepSequencer s0="0.5"/><StepSequencer s0="-0.5"/>)"
                   R"(<UIPrefs theme="1"/><UIPrefs theme="0"/></Tessaron>)"));
    // The first child of each kind wins.
    EXPECT_EQ (p.getStepValue (0, 0), 0.5f);
    EXPECT_EQ (p.themeIndex.load(), 1);

    // Changes a step after the load, so a leftover duplicate would now disagree with the live
    // value. The fresh processor below must read 0.75, not 0.5 or -0.5.
    p.setStepValue (0, 0, 0.75f);
    const auto again = save (p);
    const auto xml = documentOf (again);
    int stepChildren = 0, prefChildren = 0;
    for (auto* child : xml->getChildIterator())
    {
        stepChildren += child->hasTagName ("StepSequencer");
        prefChildren += child->hasTagName ("UIPrefs");
    }
    EXPECT_EQ (stepChildren, 1);
    EXPECT_EQ (prefChildren, 1);

    TessaronAudioProcessor fresh;
    load (fresh, again);
    EXPECT_EQ (fresh.getStepValue (0, 0), 0.75f);
}

TEST (State, StandaloneKeepsNoStateThroughTheHooks)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TessaronAudioProcessor standalone;
    // The type set above is picked up when a processor is constructed. It is put back at once, or
    // processors built later would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (standalone.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    juce::MemoryBlock block;
    standalone.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 0u);

    TessaronAudioProcessor plugin;
    setDistinctState (plugin);
    const auto good = save (plugin);

    setDistinctState (standalone);
    // Both processors were given the same distinct state, so without this step a load that wrongly
    // took effect would leave the snapshot equal and go unnoticed.
    changeEverything (standalone);
    const Snapshot before (standalone);
    bool called = false;
    standalone.onStateRestored = [&] { called = true; };
    load (standalone, good);
    EXPECT_TRUE (Snapshot (standalone) == before);
    EXPECT_FALSE (called);
}
