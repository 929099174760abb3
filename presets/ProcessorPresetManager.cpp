#include "ProcessorPresetManager.h"

#include "processor/OutsideFile.h"

ProcessorPresetManager::ProcessorPresetManager(juce::AudioProcessor& processorToUse,
                                               juce::AudioProcessorValueTreeState& state,
                                               RestoreState restore, const juce::CriticalSection& lockToUse)
    : processor(processorToUse), valueTreeState(state), restoreState(std::move(restore)),
      stateLock(lockToUse), presetFolder(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                             .getChildFile("Calvorra/Presets/Brimwell/"))
{
    presetFolder.createDirectory();
    const juce::ScopedLock lock(stateLock);
    setPresetProperties("Default", false, nullptr);

    const auto defaultPreset = presetFolder.getChildFile("Default" + fileExtension);
    if (!defaultPreset.existsAsFile())
        savePresetInternal(defaultPreset, nullptr);
}

bool ProcessorPresetManager::savePresetInternal(juce::File file, juce::ValueTree::Listener* listenerToExclude)
{
    if (file == juce::File())
        file = askForFileToSave();

    if (file == juce::File() || file.isDirectory())
        return false;

    // Not during the dialog above: a host's state call would wait on the user.
    const juce::ScopedLock lock(stateLock);
    const auto& state = valueTreeState.state;
    const auto previousName = state[currentPresetId];
    const auto previousModified = state[presetModifiedId];

    // Set first, so that the file carries its own name and a clear flag.
    setPresetProperties(file.getFileNameWithoutExtension(), false, listenerToExclude);

    juce::MemoryBlock bytes;
    processor.getStateInformation(bytes);
    if (!bytes.isEmpty() && OutsideFile::replace(file, bytes))
        return true;

    // The state must not name a preset that was never written.
    setPresetProperties(previousName, previousModified, listenerToExclude);
    return false;
}

juce::File ProcessorPresetManager::askForFileToSave()
{
    auto file = fileChooser->chooseFileToSave(
        "Choose output file location...",
        presetFolder.getNonexistentChildFile("New Preset", fileExtension, true), "*" + fileExtension);
    if (file == juce::File())
        return {};

    // Linux dialogs keep a typed name as it is; without the extension the preset would never be listed.
    if (!file.getFileName().endsWithIgnoreCase(fileExtension))
        file = file.getSiblingFile(file.getFileName() + fileExtension);

    if (file.isDirectory() || (file.exists() && !fileChooser->confirmOverwrite(file)))
        return {};

    return file;
}

void ProcessorPresetManager::setPresetProperties(const juce::var& name, const juce::var& modified,
                                                 juce::ValueTree::Listener* listenerToExclude)
{
    auto& state = valueTreeState.state;
    state.setPropertyExcludingListener(listenerToExclude, currentPresetId, name, nullptr);
    state.setPropertyExcludingListener(listenerToExclude, presetModifiedId, modified, nullptr);
}
