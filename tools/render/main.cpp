#include "core/PluginProcessor.h"
int main() { juce::ScopedJuceInitialiser_GUI init; TS::TessaronAudioProcessor p; return p.getName() == "Tessaron" ? 0 : 1; }
