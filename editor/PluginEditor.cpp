/*
 * Builds the plug-in window and keeps its size. The constructor makes each control, wires the
 * preset buttons to the box, binds knobs and toggles to the parameter tree through attachments,
 * fixes the window's proportions to the canvas, and finally sizes the window from the stored
 * ratio. That last setSize runs resized(), which writes the ratio back to the settings and lays
 * every control out. The controls are placed in canvas coordinates and scaled as a whole, so
 * everything must exist before that first setSize.
 */
#include "editor/PluginEditor.h"
#include "processor/ParameterIds.h"

#include "editor/CanvasLayout.h"

#include <BinaryData.h>

#include <charconv>
#include <cmath>

namespace
{
// Used when nothing readable is stored, so a first opening shows the canvas at 0.35 of its full
// size.
constexpr double defaultSizeRatio = 0.35;
const char* const sizeRatioKey = "sizeRatio";
constexpr int minimumWidth = 640, minimumHeight = 375;

// The settings file may hold anything: what is not a finite number gives the default, a number
// beyond the size limits the nearest limit, so the window always opens usable.
double sizeRatioFrom(const juce::String& stored)
{
    const auto text = stored.trim().toStdString();
    const auto* end = text.data() + text.size();
    double ratio = 0.0;
    // from_chars reads a locale-independent number and reports how far it got, which the checks
    // below rely on.
    const auto [parsedTo, error] = std::from_chars(text.data(), end, ratio);
    // Rejects "" (empty), "abc" (error), "0.5x" (parsedTo stops before "x") and "inf" or "nan"
    // (parsed but not finite).
    if (text.empty() || error != std::errc() || parsedTo != end || !std::isfinite(ratio))
        return defaultSizeRatio;

    // The lower limit keeps the width at least minimumWidth: "0.01" becomes minimumWidth /
    // CanvasLayout::width. The upper limit is the full canvas: "5" becomes 1.0.
    return juce::jlimit((double)minimumWidth / (double)CanvasLayout::width, 1.0, ratio);
}

juce::Image picture(const char* data, int size)
{
    return juce::ImageCache::getFromMemory(data, size);
}
} // namespace

// Delegates with defaultSettingsOptions(), so both constructors build the editor the same way.
ZiruzozodAudioProcessorEditor::ZiruzozodAudioProcessorEditor(ZiruzozodAudioProcessor& p)
    : ZiruzozodAudioProcessorEditor(p, defaultSettingsOptions())
{
}

ZiruzozodAudioProcessorEditor::ZiruzozodAudioProcessorEditor(
    ZiruzozodAudioProcessor& p, const juce::PropertiesFile::Options& settingsOptions)
    : juce::AudioProcessorEditor(p),
      backgroundImage(picture(BinaryData::background_png, BinaryData::background_pngSize)), audioProcessor(p),
      presetBox(*p.presetManager), leftMeter(p.outputLevelLeft, 1.0f), rightMeter(p.outputLevelRight, 1.0f),
      editorSettings(settingsOptions, sizeSettingsForm())
{
    // One decoded strip serves both meters; each meter is given it below with 60 frames.
    const auto meterStrip = picture(BinaryData::meter_png, BinaryData::meter_pngSize);

    const auto makeNamedKnob =
        [this](std::unique_ptr<juce::Slider>& knob, const char* name, juce::LookAndFeel& look)
    {
        // A named knob takes the parameter id as its component name; the bubble knobs below stay
        // unnamed and show a value suffix instead.
        knob = std::make_unique<juce::Slider>(name);
        addAndMakeVisible(*knob);
        knob->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        knob->setLookAndFeel(&look);
    };
    makeNamedKnob(driveKnob, ParameterIds::drive, driveKnobLook);

    const auto makeBubbleKnob =
        [this](std::unique_ptr<FadeinPopupSlider>& knob, juce::LookAndFeel& look, const char* suffix)
    {
        knob = std::make_unique<FadeinPopupSlider>(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        addAndMakeVisible(*knob);
        knob->setLookAndFeel(&look);
        knob->setTextValueSuffix(suffix);
    };
    makeBubbleKnob(intrimKnob, intrimKnobLook, " dB");
    makeBubbleKnob(outtrimKnob, outtrimKnobLook, " dB");
    makeBubbleKnob(drymixKnob, drymixKnobLook, " %");
    makeBubbleKnob(lpKnob, lpKnobLook, " Hz");
    makeBubbleKnob(hpKnob, hpKnobLook, " Hz");

    makeNamedKnob(boostKnob, ParameterIds::boost, boostKnobLook);

    addAndMakeVisible(presetBox);
    presetBox.setLookAndFeel(&presetLook);

    const auto setUpPresetButton =
        [this](ZovidOziziveSimpleButton& button, juce::Image image, std::function<void()> action)
    {
        button.buttonImage = std::move(image);
        button.setMouseCursor(juce::MouseCursor::PointingHandCursor);
        button.onClick = std::move(action);
        addAndMakeVisible(button);
    };
    setUpPresetButton(saveButton, picture(BinaryData::button_save_png, BinaryData::button_save_pngSize),
                      [this] { presetBox.savePreset(); });
    setUpPresetButton(deleteButton, picture(BinaryData::button_delete_png, BinaryData::button_delete_pngSize),
                      [this] { presetBox.deletePreset(); });
    setUpPresetButton(previousPresetButton,
                      picture(BinaryData::button_previous_png, BinaryData::button_previous_pngSize),
                      [this] { presetBox.previousPreset(); });
    setUpPresetButton(nextPresetButton, picture(BinaryData::button_next_png, BinaryData::button_next_pngSize),
                      [this] { presetBox.nextPreset(); });

    for (auto* meter : {&leftMeter, &rightMeter})
    {
        meter->setFilmstrip(meterStrip, 60);
        addAndMakeVisible(*meter);
    }

    // Each toggle shows on until its attachment sets it from the parameter; a toggle whose
    // parameter is off then switches off with notification, so the Ultra Mode handler runs
    // once when the editor opens with Ultra Mode off.
    const auto setUpToggle = [this](Retrotogglebutton& toggle, juce::Image image)
    {
        toggle.buttonImage = std::move(image);
        toggle.setToggleState(true, juce::sendNotification);
        addAndMakeVisible(toggle);
    };
    setUpToggle(linkToggle, picture(BinaryData::toggle_autogain_png, BinaryData::toggle_autogain_pngSize));
    setUpToggle(ultraXToggle, picture(BinaryData::toggle_ultra_png, BinaryData::toggle_ultra_pngSize));
    // Set after setUpToggle has turned the toggle on, so that first change does not reach this
    // handler; only later clicks and the attachment's switch-off do.
    ultraXToggle.onClick = [this] { audioProcessor.modelFadeCounter.store(12); };
    setUpToggle(powerToggle, picture(BinaryData::toggle_power_png, BinaryData::toggle_power_pngSize));

    auto& state = *audioProcessor.apvts;
    // Made after every control and handler exists, because creating an attachment sets its control
    // from the parameter at once.
    linkAttachment = std::make_unique<ButtonAttachment>(state, ParameterIds::autoGain, linkToggle);
    ultraXAttachment = std::make_unique<ButtonAttachment>(state, ParameterIds::ultraMode, ultraXToggle);
    powerAttachment = std::make_unique<ButtonAttachment>(state, ParameterIds::power, powerToggle);
    driveAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::drive, *driveKnob);
    boostAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::boost, *boostKnob);
    intrimAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::inputTrim, *intrimKnob);
    outtrimAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::outputTrim, *outtrimKnob);
    drymixAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::dryMix, *drymixKnob);
    lpAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::lowPass, *lpKnob);
    hpAttachment = std::make_unique<SliderAttachment>(state, ParameterIds::highPass, *hpKnob);

    // The constrainer may be absent, and then the window is neither ratio-locked nor size-limited.
    if (auto* sizeRules = getConstrainer())
    {
        // Locking the ratio to the canvas keeps the uniform scale used in resized() filling the
        // window in both directions.
        sizeRules->setFixedAspectRatio((double)CanvasLayout::width / (double)CanvasLayout::height);
        sizeRules->setSizeLimits(minimumWidth, minimumHeight, CanvasLayout::width, CanvasLayout::height);
    }

    const double ratio = sizeRatioFrom(editorSettings.getValue(sizeRatioKey));

    setResizable(true, true);
    // The ratio scales both sides and the results are truncated to whole pixels.
    setSize((int)(ratio * CanvasLayout::width), (int)(ratio * CanvasLayout::height));
}

ZiruzozodAudioProcessorEditor::~ZiruzozodAudioProcessorEditor()
{
    // presetBox is declared before presetLook and is therefore destroyed after it. Clearing its
    // pointer first means it never refers to a look that is already gone. The knobs' looks are
    // cleared the same way.
    presetBox.setLookAndFeel(nullptr);
    for (auto* knob :
         std::initializer_list<juce::Slider*>{driveKnob.get(), intrimKnob.get(), outtrimKnob.get(),
                                              drymixKnob.get(), lpKnob.get(), hpKnob.get(), boostKnob.get()})
        knob->setLookAndFeel(nullptr);
}

juce::PropertiesFile::Options ZiruzozodAudioProcessorEditor::defaultSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Brimwell";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Settings changes are written 3 s after the change rather than at once, so dragging the
    // window edge does not write on every step.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

SettingsFile::Form ZiruzozodAudioProcessorEditor::sizeSettingsForm()
{
    return {4096, 8, {sizeRatioKey}};
}

void ZiruzozodAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::black);
    // Draws only the top-left shownPictureWidth × shownPictureHeight of the image, stretched over
    // the whole editor.
    g.drawImage(backgroundImage, 0, 0, getWidth(), getHeight(), 0, 0, CanvasLayout::shownPictureWidth,
                CanvasLayout::shownPictureHeight);
}

void ZiruzozodAudioProcessorEditor::resized()
{
    // Width alone gives the scale; the fixed aspect ratio makes height agree.
    const float scale = (float)getWidth() / (float)CanvasLayout::width;

    // Runs on every resize, including the first one from the constructor, so a window at half the
    // canvas width stores 0.5.
    editorSettings.setValue(sizeRatioKey, (double)scale);

    const std::pair<juce::Component*, juce::Rectangle<int>> placements[] = {
        {driveKnob.get(), CanvasLayout::driveKnob},
        {boostKnob.get(), CanvasLayout::boostKnob},
        {intrimKnob.get(), CanvasLayout::intrimKnob},
        {outtrimKnob.get(), CanvasLayout::outtrimKnob},
        {drymixKnob.get(), CanvasLayout::drymixKnob},
        {lpKnob.get(), CanvasLayout::lpKnob},
        {hpKnob.get(), CanvasLayout::hpKnob},
        {&presetBox, CanvasLayout::presetBox},
        {&saveButton, CanvasLayout::saveButton},
        {&deleteButton, CanvasLayout::deleteButton},
        {&previousPresetButton, CanvasLayout::previousPresetButton},
        {&nextPresetButton, CanvasLayout::nextPresetButton},
        {&linkToggle, CanvasLayout::linkToggle},
        {&ultraXToggle, CanvasLayout::ultraXToggle},
        {&powerToggle, CanvasLayout::powerToggle},
        {&leftMeter, CanvasLayout::leftMeter},
        {&rightMeter, CanvasLayout::rightMeter},
    };
    for (const auto& [control, area] : placements)
    {
        // Bounds are canvas coordinates. The transform below scales about the editor's origin, so
        // position and size shrink together: a control at x = 100 with scale 0.5 is drawn at x =
        // 50.
        control->setBounds(area);
        control->setTransform(juce::AffineTransform::scale(scale));
    }
}
