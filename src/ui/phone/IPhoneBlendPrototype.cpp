#include "IPhoneBlendPrototype.h"

namespace TS
{

namespace
{
constexpr int blendBlockWidth = 732; // the BLEND view's panels: 512 + 8 + 212, and 312 + 8 + 412
constexpr int panelHeight = 124;
constexpr int panelGap = 8;
constexpr int modPanelWidth = 522;
constexpr int modPanelHeight = 188;
constexpr int descriptionHeight = 32;
constexpr int rowHeight = 24;

/** Dials of one panel row: 80 x 80, 100 apart, the row centred, labels 100 x 14 under them. */
void placeDialRow (juce::Rectangle<int> panel, std::initializer_list<std::pair<juce::Slider*, juce::Label*>> row)
{
    const int count = (int) row.size();
    const int span = (count - 1) * 100 + 80;
    int x = panel.getX() + (panel.getWidth() - span) / 2;

    for (const auto& [slider, label] : row)
    {
        slider->setBounds (x, panel.getY() + 22, 80, 80);
        label->setBounds (x - 10, panel.getY() + 102, 100, 14);
        x += 100;
    }
}
} // namespace

IPhoneBlendPrototype::IPhoneBlendPrototype()
{
    // Top bar
    addButton (prevModeButton, nullptr);
    modeBox.addItem ("Math: Multiply", 1);
    modeBox.addItem ("Vocoder", 2);
    modeBox.addItem ("Sidechain Comp", 3);
    modeBox.addItem ("FreqSplice", 4);
    modeBox.addItem ("Spectral Gate", 5);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (modeBox);
    addButton (nextModeButton, nullptr);
    addButton (directionButton, nullptr);
    addButton (randomModeButton, nullptr);

    themeButton.setButtonText (schemeOf (*this).isDark ? "Light" : "Dark");
    themeButton.onClick = [this] {
        if (onToggleTheme)
            onToggleTheme();
    };
    addButton (themeButton, nullptr);

    for (auto* b : { &blendViewButton, &modViewButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (1, juce::dontSendNotification);
        addButton (*b, nullptr);
    }
    blendViewButton.setToggleState (true, juce::dontSendNotification);
    blendViewButton.onClick = [this] { setView (blendView); };
    modViewButton.onClick = [this] { setView (modView); };

    // BLEND view
    addDial (balance, "Balance", blendViewComponents);
    addDial (tilt, "Tilt", blendViewComponents);
    addDial (drive, "Drive", blendViewComponents);
    addDial (dcOffset, "DC Off", blendViewComponents);
    addDial (rectify, "Rectify", blendViewComponents);
    addBar (audio1Bar, "A1");
    addBar (audio2Bar, "A2");
    addBar (outBar, "Out");
    addDial (vol, "Vol", blendViewComponents);
    addDial (clip, "Clip", blendViewComponents);
    vol.label.setBorderSize ({}); // 12 high
    clip.label.setBorderSize ({});
    addDial (lowCut, "Low Cut", blendViewComponents);
    addDial (warmth, "Warmth", blendViewComponents);
    addDial (hiCut, "Hi Cut", blendViewComponents);
    addDial (fx, "FX", blendViewComponents);
    addDial (sig1, "Sig 1", blendViewComponents);
    addDial (sig2, "Sig 2", blendViewComponents);
    addDial (morph, "Morph", blendViewComponents);

    // MOD view
    for (auto* b : { &modOnButton, &shiftLeftButton, &clearButton, &shiftRightButton, &randomStepsButton })
        addButton (*b, &modViewComponents);

    addLabel (lengthLabel, "Length:", juce::Justification::centredLeft, modViewComponents);
    addLabel (barsLabel, "Bars", juce::Justification::centredLeft, modViewComponents);
    barsBox.addItem ("1", 1);
    barsBox.addItem ("2", 2);
    barsBox.addItem ("4", 3);
    barsBox.setSelectedId (3, juce::dontSendNotification);
    addChildComponent (barsBox);
    modViewComponents.push_back (&barsBox);
    addLabel (divLabel, "Div", juce::Justification::centredLeft, modViewComponents);
    divisionBox.addItem ("4", 1);
    divisionBox.addItem ("8", 2);
    divisionBox.addItem ("16", 3);
    divisionBox.setSelectedId (3, juce::dontSendNotification);
    addChildComponent (divisionBox);
    modViewComponents.push_back (&divisionBox);
    addDial (smoothing, "Smoothing", modViewComponents);
    smoothing.label.setJustificationType (juce::Justification::centredRight);

    descriptionLabel.setText ("Mode: Multiply. Multiplies Audio 1 by Audio 2.", juce::dontSendNotification);
    descriptionLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (descriptionLabel);

    applyView();
    setSize (designWidth, designHeight);
}

IPhoneBlendPrototype::~IPhoneBlendPrototype()
{
    for (auto* d : { &balance, &tilt, &drive, &dcOffset, &rectify, &vol, &clip, &lowCut, &warmth, &hiCut, &fx,
                     &sig1, &sig2, &morph, &smoothing })
        d->slider.setLookAndFeel (nullptr);
}

void IPhoneBlendPrototype::addDial (Dial& dial, const juce::String& caption, std::vector<juce::Component*>& viewGroup)
{
    auto& s = dial.slider;
    s.setName (caption);
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (0.0, 1.0);
    s.setValue (0.5, juce::dontSendNotification);
    s.setLookAndFeel (&dialLookAndFeel);
    addChildComponent (s);
    viewGroup.push_back (&s);

    addLabel (dial.label, caption, juce::Justification::centred, viewGroup);
}

void IPhoneBlendPrototype::addBar (Dial& bar, const juce::String& caption)
{
    auto& s = bar.slider;
    s.setName (caption);
    s.setSliderStyle (juce::Slider::LinearBarVertical);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.setRange (0.0, 1.0);
    s.setValue (0.4, juce::dontSendNotification);
    addChildComponent (s);
    blendViewComponents.push_back (&s);

    addLabel (bar.label, caption, juce::Justification::centred, blendViewComponents);
    bar.label.setBorderSize ({}); // 24 wide: the default 5 px insets would leave no room for "Out"
}

void IPhoneBlendPrototype::addLabel (juce::Label& label, const juce::String& text, juce::Justification justification,
                                     std::vector<juce::Component*>& viewGroup)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    addChildComponent (label);
    viewGroup.push_back (&label);
}

void IPhoneBlendPrototype::addButton (juce::Button& button, std::vector<juce::Component*>* viewGroup)
{
    if (viewGroup == nullptr)
    {
        addAndMakeVisible (button);
        return;
    }

    addChildComponent (button);
    viewGroup->push_back (&button);
}

void IPhoneBlendPrototype::setView (int newView)
{
    if (newView == view)
        return;

    view = newView;
    applyView();
    resized();
    repaint();
}

void IPhoneBlendPrototype::applyView()
{
    for (auto* c : blendViewComponents)
        c->setVisible (view == blendView);
    for (auto* c : modViewComponents)
        c->setVisible (view == modView);

    blendViewButton.setToggleState (view == blendView, juce::dontSendNotification);
    modViewButton.setToggleState (view == modView, juce::dontSendNotification);
}

void IPhoneBlendPrototype::refreshScheme()
{
    const auto& scheme = schemeOf (*this);
    dialLookAndFeel.scheme = &scheme;
    themeButton.setButtonText (scheme.isDark ? "Light" : "Dark");

    // Combo boxes copy their text colours into their labels only when told the look
    // changed; the editor recoloured its look-and-feel in place.
    sendLookAndFeelChange();
    repaint();
}

//==============================================================================
void IPhoneBlendPrototype::resized()
{
    auto area = getLocalBounds().reduced (8);
    auto bar = area.removeFromTop (juce::jmin (40, area.getHeight()));
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    const auto page = area;

    bar = bar.reduced (10, 8);
    prevModeButton.setBounds (bar.removeFromLeft (24));
    bar.removeFromLeft (2);
    modeBox.setBounds (bar.removeFromLeft (170));
    bar.removeFromLeft (2);
    nextModeButton.setBounds (bar.removeFromLeft (24));
    bar.removeFromLeft (8);
    directionButton.setBounds (bar.removeFromLeft (60));
    bar.removeFromLeft (8);
    randomModeButton.setBounds (bar.removeFromLeft (70));

    modViewButton.setBounds (bar.removeFromRight (60));
    blendViewButton.setBounds (bar.removeFromRight (60));
    bar.removeFromRight (8);
    themeButton.setBounds (bar.removeFromRight (54));

    // Both views' children are placed; only the shown view's panels are painted.
    auto blendSections = layoutBlendView (page);
    juce::Rectangle<int> grid;
    auto modSections = layoutModView (page, grid);

    const bool mod = view == modView;
    sections = mod ? std::move (modSections) : std::move (blendSections);
    stepGrid = mod ? grid : juce::Rectangle<int>();

    // The description bar, the last panel of either view, holds the shared description label.
    descriptionLabel.setBounds (sections.back().bounds.reduced (12, 6));
}

std::vector<IPhoneBlendPrototype::Section> IPhoneBlendPrototype::layoutBlendView (juce::Rectangle<int> page)
{
    const int x = page.getX() + juce::jmax ((page.getWidth() - blendBlockWidth) / 2, 0);
    const int y = page.getY();
    const int y2 = y + panelHeight + panelGap;
    const int y3 = y2 + panelHeight + panelGap;

    const juce::Rectangle<int> blendPanel (x, y, 512, panelHeight);
    const juce::Rectangle<int> levelsPanel (x + 512 + panelGap, y, 212, panelHeight);
    const juce::Rectangle<int> tonePanel (x, y2, 312, panelHeight);
    const juce::Rectangle<int> mixPanel (x + 312 + panelGap, y2, 412, panelHeight);
    const juce::Rectangle<int> descriptionBar (x, y3, blendBlockWidth, descriptionHeight);

    placeDialRow (blendPanel, { { &balance.slider, &balance.label }, { &tilt.slider, &tilt.label },
                                { &drive.slider, &drive.label }, { &dcOffset.slider, &dcOffset.label },
                                { &rectify.slider, &rectify.label } });
    placeDialRow (tonePanel, { { &lowCut.slider, &lowCut.label }, { &warmth.slider, &warmth.label },
                               { &hiCut.slider, &hiCut.label } });
    placeDialRow (mixPanel, { { &fx.slider, &fx.label }, { &sig1.slider, &sig1.label },
                              { &sig2.slider, &sig2.label }, { &morph.slider, &morph.label } });

    const int barOffsets[] = { 12, 36, 68 };
    Dial* bars[] = { &audio1Bar, &audio2Bar, &outBar };
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<int> barBounds (levelsPanel.getX() + barOffsets[i], levelsPanel.getY() + 22, 16, 80);
        bars[i]->slider.setBounds (barBounds);
        bars[i]->label.setBounds (barBounds.getCentreX() - 12, levelsPanel.getY() + 102, 24, 14);
    }

    const int smallX = levelsPanel.getRight() - 64;
    const int smallTops[] = { 8, 60 };
    Dial* small[] = { &vol, &clip };
    for (int i = 0; i < 2; ++i)
    {
        const juce::Rectangle<int> dialBounds (smallX, levelsPanel.getY() + smallTops[i], 40, 40);
        small[i]->slider.setBounds (dialBounds);
        small[i]->label.setBounds (dialBounds.getCentreX() - 32, dialBounds.getBottom(), 64, 12);
    }

    return { { blendPanel, "BLEND" }, { levelsPanel, "LEVELS" }, { tonePanel, "TONE" },
             { mixPanel, "MIX" }, { descriptionBar, {} } };
}

std::vector<IPhoneBlendPrototype::Section> IPhoneBlendPrototype::layoutModView (juce::Rectangle<int> page,
                                                                              juce::Rectangle<int>& grid)
{
    const juce::Rectangle<int> panel (page.getX() + juce::jmax ((page.getWidth() - modPanelWidth) / 2, 0), page.getY(),
                                      modPanelWidth, modPanelHeight);
    const juce::Rectangle<int> descriptionBar (panel.getX(), page.getY() + modPanelHeight + panelGap, modPanelWidth,
                                               descriptionHeight);
    const int px = panel.getX();
    const int right = panel.getRight();
    const int row1 = panel.getY() + 24;
    modOnButton.setBounds (px + 12, row1, 44, rowHeight);
    shiftLeftButton.setBounds (px + 74, row1, 24, rowHeight);
    clearButton.setBounds (px + 102, row1, 56, rowHeight);
    shiftRightButton.setBounds (px + 162, row1, 24, rowHeight);
    randomStepsButton.setBounds (right - 12 - 70, row1, 70, rowHeight);

    grid = { px + 12, panel.getY() + 54, panel.getWidth() - 24, 90 };

    juce::Rectangle<int> row2 (px + 12, panel.getY() + 154, panel.getWidth() - 24, rowHeight);
    lengthLabel.setBounds (row2.removeFromLeft (64));
    barsLabel.setBounds (row2.removeFromLeft (38));
    barsBox.setBounds (row2.removeFromLeft (72));
    divLabel.setBounds (row2.removeFromLeft (38));
    divisionBox.setBounds (row2.removeFromLeft (72));
    smoothing.label.setBounds (right - 126, panel.getY() + 154, 80, rowHeight);
    smoothing.slider.setBounds (right - 42, panel.getY() + 150, 30, 30);

    return { { panel, "MODULATOR" }, { descriptionBar, {} } };
}

//==============================================================================
void IPhoneBlendPrototype::paint (juce::Graphics& g)
{
    const auto& s = schemeOf (*this);
    g.fillAll (s.background);

    for (const auto& section : sections)
    {
        if (section.bounds.isEmpty())
            continue;

        const auto r = section.bounds.toFloat();
        g.setColour (s.panel);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (s.panelBorder);
        g.drawRoundedRectangle (r, 6.0f, 1.0f);

        if (section.title.isNotEmpty())
        {
            g.setColour (s.heading);
            g.setFont (juce::Font (13.0f, juce::Font::bold));
            g.drawText (section.title, section.bounds.getX() + 12, section.bounds.getY() + 4,
                        section.bounds.getWidth() - 24, 16, juce::Justification::topLeft, true);
        }
    }

    if (view != modView || stepGrid.isEmpty())
        return;

    const auto grid = stepGrid.toFloat();
    const float d = (grid.getWidth() - 30.0f) * 0.0625f;
    const float cellHeight = grid.getHeight() - 12.0f;
    g.setFont (juce::Font (11.0f));

    for (int i = 0; i < 16; ++i)
    {
        const juce::Rectangle<float> cell (grid.getX() + (float) i * (d + 2.0f), grid.getY(), d, cellHeight);
        g.setColour (s.control);
        g.fillRoundedRectangle (cell, 2.0f);
        g.setColour (s.controlBorder);
        g.drawRoundedRectangle (cell, 2.0f, 1.0f);

        g.setColour (s.text.withAlpha (0.55f));
        g.drawText (juce::String (i + 1), juce::Rectangle<float> (cell.getX(), grid.getBottom() - 12.0f, d, 12.0f),
                    juce::Justification::centred, false);
    }
}

} // namespace TS
