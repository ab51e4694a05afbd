// The blend page's rotary dials: the BLEND panel's mode dials, TONE, MIX and the LEVELS
// panel's small dials, all built and placed from kDialTable; their status texts; the mode
// panel rule; and the "Randomize" / "All" buttons.

#include "BlendComponent.h"

#include "core/ModeTable.h"
#include "core/PluginProcessor.h"
#include "ui/blend/ModePanelRule.h"
#include "ui/blend/RandomBlendDraws.h"

#include <cstring>

namespace TS
{

void BlendComponent::buildDial (juce::Slider& slider, juce::Label& caption, const DialRow& row)
{
    slider.setComponentID (row.paramId);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setMouseDragSensitivity (120);
    slider.setLookAndFeel (&flatDotLookAndFeel);
    addAndMakeVisible (slider);

    // What a screen reader calls the dial: its caption, or the status text's longer name
    // ("Output Volume" for "Vol"). The value it reads is the parameter's own text.
    slider.setTitle (juce::String (row.prefix).upToLastOccurrenceOf (":", false, false).trim());
    slider.setWantsKeyboardFocus (true);

    caption.setComponentID (juce::String (row.paramId) + ".caption");
    caption.setText (row.caption, juce::dontSendNotification);
    caption.setJustificationType (juce::Justification::centred);
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);

    slider.onValueChange = [this, &slider, &row] { postDialStatus (slider, row); };
    slider.addListener (this);
    slider.addMouseListener (&dialPointer, false);
}

const DialRow* BlendComponent::rowFor (const juce::Component* c) const
{
    if (c == &smoothingDial)
        return &kSmoothingDialRow;

    for (int i = 0; i < kNumDials; ++i)
        if (c == &dials[(size_t) i].slider)
            return &kDialTable[i];

    return nullptr;
}

void BlendComponent::DialPointer::mouseEnter (const juce::MouseEvent& e)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (e.eventComponent))
        page.dialPointedAt (*slider);
}

void BlendComponent::dialPointedAt (const juce::Slider& slider)
{
    // Pointing at a dial tells what it is set to, as turning it does.
    if (auto* row = rowFor (&slider); row != nullptr && slider.isEnabled())
        showStatus (dialStatusText (*row, slider.getValue()), 60);
}

void BlendComponent::setDialValue (juce::Slider& slider, double value)
{
    // As one gesture, the way a drag is: the host can record it and it is one undo step.
    const juce::ScopedValueSetter<bool> noBubble (settingDial, true);
    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (value, juce::sendNotificationSync);
}

void BlendComponent::sliderDragStarted (juce::Slider* slider)
{
    // Only a drag shows the bubble; the randomisers and the keys notify as gestures too.
    auto* dial = dynamic_cast<KeyboardDial*> (slider);
    if (settingDial || (dial != nullptr && dial->isChangingFromKeys()))
        return;

    if (auto* row = rowFor (slider))
    {
        bubbleDial = slider;
        valueBubble.showFor (slider->getBounds(), dialNumberText (*row, slider->getValue()));
    }
}

void BlendComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != bubbleDial)
        return;

    if (auto* row = rowFor (slider))
        valueBubble.showFor (slider->getBounds(), dialNumberText (*row, slider->getValue()));
}

void BlendComponent::sliderDragEnded (juce::Slider* slider)
{
    if (slider == bubbleDial)
    {
        bubbleDial = nullptr;
        valueBubble.hide();
    }
}

void BlendComponent::buildDials()
{
    for (int i = 0; i < kNumDials; ++i)
    {
        const auto& row = kDialTable[i];
        auto& dial = dials[(size_t) i];
        buildDial (dial.slider, dial.caption, row);
        // The attachment also gives the slider its range and step from the parameter, replacing
        // the slider's defaults.
        sliderAttachments.add (new juce::AudioProcessorValueTreeState::SliderAttachment (*state, row.paramId, dial.slider));
    }

    auto& morph = dialFor ("morph");
    // Both drag flags go up together: morphDragging stops setPlayhead from moving the dial under
    // the mouse, and morphHold tells the processor. The attachment listens to the slider
    // separately, so these callbacks do not displace it.
    morph.onDragStart = [this]
    {
        morphDragging = true;
        processor.morphHold.exchange (true);
    };
    morph.onDragEnd = [this, &morph]
    {
        morphDragging = false;
        // The released value becomes the starting point from which setPlayhead blends back towards
        // the sequenced Morph, so it is stored before the processor's hold is dropped.
        lastManualMorph = morph.getValue();
        processor.morphHold.exchange (false);
    };
}

juce::Slider& BlendComponent::dialFor (const char* paramId)
{
    const int index = dialIndexFor (paramId);
    jassert (index >= 0);
    // If an id is missing from the table, a release build falls back to row 0 instead of indexing
    // with -1.
    return dials[(size_t) juce::jmax (index, 0)].slider;
}

void BlendComponent::postDialStatus (const juce::Slider& slider, const DialRow& row)
{
    // Only the user's own gesture speaks: automation, modulators, randomisers and the Morph
    // macro's level rewrites change dials while the mouse is elsewhere (or only resting on
    // them) and leave the strip alone.
    if (processor.isFollowingMorph() && ! slider.isMouseButtonDown (true))
        return;
    auto* dial = dynamic_cast<const KeyboardDial*> (&slider);
    if (slider.isMouseOverOrDragging (true) || (dial != nullptr && dial->isChangingFromKeys()))
        showStatus (dialStatusText (row, slider.getValue()), 60);
}

void BlendComponent::updateModePanel()
{
    // The mode dials stay untouched while the settings view covers them; showing them here would
    // undo setPanelDialsVisible (false).
    if (settingsOpen)
    {
        directionButton.setVisible (! isSymmetricMode());
        return;
    }

    const auto panel = modePanelFor (selectedModeRow());

    for (int i = 0; i < kNumDials; ++i)
    {
        if (kDialTable[i].panel != DialPanel::blend)
            continue;

        // A negative column means the mode does not use this dial.
        const bool visible = panel.columnOf[i] >= 0;
        dials[(size_t) i].slider.setVisible (visible);
        dials[(size_t) i].caption.setVisible (visible);
    }

    auto& resolution = dialFor ("resolution");
    // The upper end depends on the mode and replaces the attachment's range. randomizeBlend reads
    // it back through getMaximum, so its draws stay within the mode's limit.
    if (! juce::approximatelyEqual (resolution.getMaximum(), (double) panel.resolutionMaximum))
        resolution.setRange (0.0, (double) panel.resolutionMaximum, 1.0);

    directionButton.setVisible (panel.directionVisible);
    refreshTargetNames();
    resized();
}

// Hiding covers every dial, but showing skips the mode dials. They return only through
// updateModePanel, which ignores them while settingsOpen is set, so that flag must be cleared
// first.
void BlendComponent::setPanelDialsVisible (bool visible)
{
    for (int i = 0; i < kNumDials; ++i)
    {
        if (kDialTable[i].panel == DialPanel::blend && visible)
            continue; // the mode panel rule decides which mode dials return

        dials[(size_t) i].slider.setVisible (visible);
        dials[(size_t) i].caption.setVisible (visible);
    }
}

void BlendComponent::layoutDials (int x0, int y1, int y2)
{
    const auto panel = modePanelFor (selectedModeRow());
    const int lx = x0 + 478;

    for (int i = 0; i < kNumDials; ++i)
    {
        const auto& row = kDialTable[i];
        auto& dial = dials[(size_t) i];

        switch (row.panel)
        {
            case DialPanel::blend:
            {
                // Hidden dials keep their own column so they never sit on a shown one's bounds.
                const int k = panel.columnOf[i] >= 0 ? panel.columnOf[i] : row.column;
                dial.slider.setBounds (x0 + 15 + 90 * k, y1 + 20, 75, 75);
                dial.slider.setExplicitFocusOrder (focusOrderOfBlendPanel + k);
                dial.caption.setBounds (x0 + 8 + 90 * k, y1 + 95, 90, 16);
                break;
            }
            case DialPanel::tone:
                dial.slider.setBounds (x0 + 15 + 90 * row.column, y2 + 20, 75, 75);
                dial.caption.setBounds (x0 + 8 + 90 * row.column, y2 + 95, 90, 16);
                break;
            case DialPanel::mix:
                dial.slider.setBounds (x0 + 313 + 90 * row.column, y2 + 20, 75, 75);
                dial.caption.setBounds (x0 + 306 + 90 * row.column, y2 + 95, 90, 16);
                break;
            case DialPanel::levels:
                dial.slider.setBounds (lx + 130, y1 + 8 + 55 * row.column, 36, 36);
                dial.caption.setBounds (lx + 116, y1 + 44 + 55 * row.column, 64, 12);
                break;
        }
    }
}

//==============================================================================
void BlendComponent::randomizeBlend()
{
    JuceRandomDraws draws (juce::Random::getSystemRandom());

    const int mode = drawRandomMode (draws);
    if (mode >= 0)
        modeSelector.setSelectedItemIndex (mode, juce::sendNotificationSync);

    // The mode dials now shown, in table order. (While the settings view covers the panels
    // none is shown, and only the mode and the direction are drawn.)
    for (int i = 0; i < kNumModeDials; ++i)
    {
        const auto& row = kDialTable[i];
        auto& slider = dials[(size_t) i].slider;

        if (! slider.isVisible())
            continue;

        const bool mathDrive = std::strcmp (row.paramId, "mathDrive") == 0;
        setDialValue (slider, drawDialValue (draws, slider.getMinimum(), slider.getMaximum(), slider.getInterval(), mathDrive));
    }

    const int direction = drawDirection (draws);
    if (directionAttachment != nullptr)
        directionAttachment->setValueAsCompleteGesture ((float) direction);

    showStatus ("Random: " + modeSelector.getText(), 60);
}

void BlendComponent::randomizeAll()
{
    randomizeBlend();

    JuceRandomDraws draws (juce::Random::getSystemRandom());

    if (drawModulatorOff (draws))
    {
        enableButton.setToggleState (false, juce::sendNotificationSync);
        setDialValue (dialFor ("morph"), 50.0);
    }
    else
    {
        randomizePattern();
        enableButton.setToggleState (true, juce::sendNotificationSync);
    }

    postModeStatus();
}

} // namespace TS
