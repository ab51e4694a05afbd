/*
 * Builds a .vstpreset in memory and reads the class ID back out of one. The chunk list comes last
 * but the header must hold its offset, so the writer leaves a gap, records positions as it goes
 * and fills the gap at the end.
 */
#include "Vst3PresetFile.h"

namespace TS::presets
{

namespace
{
void writeInt64 (juce::MemoryOutputStream& out, juce::int64 v) { out.writeInt64 (v); } // little-endian
}

juce::MemoryBlock makeVst3PresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                      const juce::String& presetName)
{
    // Exactly 32 bytes are copied from the ID below, so a shorter one would be read past its end.
    jassert (classId.length() == 32);

    juce::XmlElement meta ("MetaInfo");
    const auto attr = [&] (const char* id, const juce::String& value)
    {
        auto* a = meta.createNewChildElement ("Attr");
        a->setAttribute ("id", id);
        a->setAttribute ("value", value);
        a->setAttribute ("type", "string");
        a->setAttribute ("flags", "writeProtected");
    };
    attr ("MediaType", "VstPreset");
    attr ("PlugInName", "Tessaron");
    attr ("PlugInCategory", "Fx");
    attr ("Name", presetName);
    const auto info = meta.toString();

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    const auto listOffsetPosition = out.getPosition();
    // Placeholder for the list offset. It completes the header: 4 + 4 + 32 + 8 = 48 bytes.
    writeInt64 (out, 0);

    const auto compOffset = (juce::int64) out.getPosition();
    out.write (componentState.getData(), componentState.getSize());
    const auto infoOffset = (juce::int64) out.getPosition();
    out.write (info.toRawUTF8(), info.getNumBytesAsUTF8());

    // With a 100-byte state, Comp starts at 48, Info at 148, and the list follows the Info text.
    const auto listOffset = (juce::int64) out.getPosition();
    out.write ("List", 4);
    out.writeInt (2);
    out.write ("Comp", 4);
    writeInt64 (out, compOffset);
    writeInt64 (out, (juce::int64) componentState.getSize());
    out.write ("Info", 4);
    writeInt64 (out, infoOffset);
    writeInt64 (out, (juce::int64) info.getNumBytesAsUTF8());

    juce::MemoryBlock file (out.getData(), out.getDataSize());
    // The patch is a raw copy, so the value needs the little-endian order writeInt64 used.
    const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&le, (int) listOffsetPosition, 8);
    return file;
}

juce::String vst3PresetClassId (const juce::MemoryBlock& presetFile)
{
    if (presetFile.getSize() < 48 || memcmp (presetFile.getData(), "VST3", 4) != 0)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (presetFile.getData()) + 8, 32);
}

} // namespace TS::presets
