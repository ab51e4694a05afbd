// tessaron-presets: turns the factory preset documents (presets/*.xml, saved states of the
// plug-in) into what hosts and the renderer read, and makes new preset documents.
//
//   tessaron-presets --build SOURCE_DIR VST3_BUNDLE OUT_DIR
//       checks every document against the processor (all parameters present, each value
//       one the parameter holds exactly) and writes
//         OUT_DIR/state/NAME.state          the bytes the plug-in gives a host (--state of
//                                           tessaron-render), and index.txt (NAME<tab>DESCRIPTION)
//         OUT_DIR/vst3/NAME.vstpreset       VST3 preset files for the vendor's preset folder
//         OUT_DIR/lv2/Tessaron-Presets.lv2/ an LV2 preset bundle
//   tessaron-presets --document NAME DESCRIPTION STATE_FILE OUT.xml
//       writes a preset document from a state saved by tessaron-render --save-state; the
//       theme is left out, so loading a preset keeps the user's theme.

#include "PresetDocument.h"
#include "PresetBuild.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

using namespace TS::presets;

namespace
{
int fail (const juce::String& message)
{
    std::cerr << "tessaron-presets: " << message << "\n";
    return 1;
}

juce::File argFile (const juce::String& path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); }

int makeDocument (const juce::String& name, const juce::String& description, const juce::File& stateFile, const juce::File& out)
{
    juce::MemoryBlock bytes;
    if (! stateFile.loadFileAsData (bytes))
        return fail ("cannot read " + stateFile.getFullPathName());

    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName ("Tessaron"))
        return fail (stateFile.getFullPathName() + " is not a saved Tessaron state");

    if (auto* prefs = xml->getChildByName ("UIPrefs"))
        xml->removeChildElement (prefs, true);

    if (! out.replaceWithText (presetDocumentText (name, description, *xml)))
        return fail ("cannot write " + out.getFullPathName());

    std::cout << "wrote " << out.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 5 && args[0] == "--document")
        return makeDocument (args[1], args[2], argFile (args[3]), argFile (args[4]));

    if (args.size() == 4 && args[0] == "--build")
    {
        const auto result = buildPresets (argFile (args[1]), argFile (args[2]), argFile (args[3]));
        if (result.isNotEmpty())
            return fail (result);
        return 0;
    }

    return fail ("usage: tessaron-presets --build SOURCE_DIR VST3_BUNDLE OUT_DIR\n"
                 "       tessaron-presets --document NAME DESCRIPTION STATE_FILE OUT.xml");
}
