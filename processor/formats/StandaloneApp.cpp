// The Standalone application: the framework's window, player and audio set-up, with its settings
// file read and written by the project's bounded settings file instead of the framework's
// unbounded reader. Same file, same keys and the same form as the framework's own application
// keeps, so a file either wrote is read by the other.

#include "processor/StandaloneSettings.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class StandaloneApp final : public juce::JUCEApplication
{
  public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        // Whatever the file held, refused settings start the window and the audio set-up at the
        // framework's defaults; the next save replaces the file.
        settings = std::make_unique<SettingsFile>(StandaloneSettings::options(getApplicationName()),
                                                  StandaloneSettings::form());
        const auto background =
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow>(getApplicationName(), background,
                                                                settings.get(), false);
        window->setVisible(true);
    }

    void shutdown() override
    {
        window = nullptr;   // stores the window's place
        settings = nullptr; // writes what is pending
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
            return;
        }
        quit();
    }

  private:
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
