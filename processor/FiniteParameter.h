#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

/** A host parameter that keeps its value when it is given one that is not finite, and otherwise
    is the framework parameter it is made from: the same ID, name, range, default, texts and state.

    The framework's VST3 and LV2 clients pass a host's NaN through their clamps to the parameter
    and then tell every listener the value they were sent. Told a value that is not finite, this
    parameter tells its listeners at once the value it kept (so an editor never keeps the NaN).
    The clients ignore what they hear during their own call, so the host hears the kept value
    later, from the owner's next audio block: the parameter raises the owner's flag, and the
    block calls tellKeptValueIfRefused. Nothing of this runs until a value has been refused. */
class FiniteParameter final : public juce::RangedAudioParameter,
                              private juce::AudioProcessorParameter::Listener
{
  public:
    explicit FiniteParameter(std::unique_ptr<juce::RangedAudioParameter> frameworkParameter);
    ~FiniteParameter() override;

    /** Takes a finite value as the framework parameter does, brought within 0 to 1; ignores any other. */
    void setValue(float newValue) override;

    /** The flag to raise whenever a value is refused; set once, before the host may call. */
    void reportRefusalsTo(std::atomic<bool>& ownersFlag) noexcept;

    /** Tells every listener, the plug-in clients among them, the value kept, if a value was
        refused since the last call. */
    void tellKeptValueIfRefused();

    float getValue() const override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumStringLength) const override;
    float getValueForText(const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

  private:
    void parameterValueChanged(int, float newValue) override;
    void parameterGestureChanged(int, bool) override {}

    // Reached through the base class, where its overrides are public.
    std::unique_ptr<juce::RangedAudioParameter> framework;
    std::atomic<bool> hostToBeTold{false};
    std::atomic<bool>* refusals = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FiniteParameter)
};
