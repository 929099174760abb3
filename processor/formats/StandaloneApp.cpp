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
/** The framework's window, whose options menu saves and loads state files through the bounded
    door: the framework's own menu reads a chosen file whole and writes it through a copy. */
class StandaloneWindow final : public juce::StandaloneFilterWindow
{
  public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

  private:
    enum MenuItem
    {
        audioSettings = 1,
        saveState,
        loadState,
        resetState
    };

    void buttonClicked(juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem(audioSettings, TRANS("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem(saveState, TRANS("Save current state..."));
        menu.addItem(loadState, TRANS("Load a saved state..."));
        menu.addSeparator();
        menu.addItem(resetState, TRANS("Reset to default state"));
        menu.showMenuAsync({}, juce::ModalCallbackFunction::forComponent(menuChosen, this));
    }

    static void menuChosen(int item, StandaloneWindow* window)
    {
        if (window == nullptr || item == 0)
            return;
        if (item == saveState || item == loadState)
            window->chooseStateFile(item == saveState);
        else
            window->handleMenuResult(item);
    }

    void chooseStateFile(bool save)
    {
        auto& holder = *pluginHolder;
        chooser = std::make_unique<juce::FileChooser>(save ? TRANS("Save current state")
                                                           : TRANS("Load a saved state"),
                                                      holder.getLastFile(), holder.getFilePatterns({}));
        const auto mode =
            save ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting
                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        chooser->launchAsync(mode,
                             [this, save](const juce::FileChooser& chosen)
                             {
                                 const auto file = chosen.getResult();
                                 if (file == juce::File() || pluginHolder->processor == nullptr)
                                     return;
                                 pluginHolder->setLastFile(chosen);
                                 auto& processor = *pluginHolder->processor;
                                 if (save ? StandaloneSettings::saveStateFile(processor, file)
                                          : StandaloneSettings::loadStateFile(processor, file))
                                     return;
                                 juce::AlertWindow::showMessageBoxAsync(
                                     juce::MessageBoxIconType::WarningIcon,
                                     save ? TRANS("Error whilst saving") : TRANS("Error whilst loading"),
                                     save ? TRANS("Couldn't write to the specified file!")
                                          : TRANS("Couldn't read from the specified file!"));
                             });
    }

    std::unique_ptr<juce::FileChooser> chooser;
};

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
        window = std::make_unique<StandaloneWindow>(getApplicationName(), background, settings.get(), false);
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
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
