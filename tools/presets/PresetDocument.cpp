/*
 * Converts between preset document text and its parts. Reading takes the name and description from
 * the XML comment by plain text search, then parses the whole text for the state element. Writing
 * puts the same two lines back in front of the state. The binary state and the slug are derived on
 * each call from what was read, so nothing has to be kept in step.
 */
#include "PresetDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace TS::presets
{

juce::MemoryBlock PresetDocument::stateBytes() const
{
    juce::MemoryBlock bytes;
    // Without a state the result is an empty block.
    if (state != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*state, bytes);
    return bytes;
}

juce::String PresetDocument::slug() const
{
    juce::String result;
    bool dash = false;
    for (auto c : name.toLowerCase())
    {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            // A dash is written only once another kept character follows, so runs collapse and the
            // ends stay bare: "Robot  Choir!" gives "robot-choir". A name without ASCII letters or
            // digits gives an empty slug.
            if (dash && result.isNotEmpty())
                result << '-';
            result << juce::String::charToString (c);
            dash = false;
        }
        else
        {
            dash = true;
        }
    }
    return result;
}

juce::String readPresetDocument (const juce::File& file, PresetDocument& preset)
{
    const auto text = file.loadFileAsString();
    if (text.isEmpty())
        return "cannot read " + file.getFullPathName();

    // A text without a comment gives an empty string here, which ends in the error about missing
    // lines below.
    const auto comment = text.fromFirstOccurrenceOf ("<!--", false, false).upToFirstOccurrenceOf ("-->", false, false);
    preset.name = {};
    preset.description = {};

    for (const auto& line : juce::StringArray::fromLines (comment))
    {
        const auto t = line.trim();
        if (t.startsWith ("name:"))
            preset.name = t.fromFirstOccurrenceOf (":", false, false).trim();
        else if (t.startsWith ("description:"))
            preset.description = t.fromFirstOccurrenceOf (":", false, false).trim();
    }

    if (preset.name.isEmpty() || preset.description.isEmpty())
        return file.getFileName() + ": the leading comment needs a \"name:\" and a \"description:\" line";

    if (preset.name.containsAnyOf ("\"\\/\t") || preset.description.containsAnyOf ("\"\\\t"))
        return file.getFileName() + ": the name and description may not hold quotes, backslashes, tabs (or a slash in the name)";

    preset.source = file;
    preset.state = juce::parseXML (text);
    if (preset.state == nullptr || ! preset.state->hasTagName ("Tessaron"))
        return file.getFileName() + ": not a Tessaron state document";

    return {};
}

juce::String presetDocumentText (const juce::String& name, const juce::String& description, const juce::XmlElement& state)
{
    juce::XmlElement::TextFormat format;
    // The XML declaration is written by hand so that the comment can follow it; a second one would
    // make the document invalid.
    format.addDefaultHeader = false;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!--\n  name: " + name + "\n  description: " + description
         + "\n-->\n\n" + state.toString (format);
}

} // namespace TS::presets
