#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/OutsideFile.h"
#include "processor/SettingsFile.h"
#include "processor/StateBytesCheck.h"

/** The Standalone application's settings: the file, keys and form the framework's own standalone
    application keeps (on Linux ~/.config/<name>.settings), saved three seconds after the last
    change and at exit. */
namespace StandaloneSettings
{
inline juce::PropertiesFile::Options options(const juce::String& applicationName)
{
    juce::PropertiesFile::Options o;
    o.applicationName = applicationName;
    o.filenameSuffix = ".settings";
    o.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
    o.folderName = "~/.config";
#endif
    return o;
}

/** The keys the framework's window and player keep. The largest state the processor restores
    takes 88 KB in base64, the audio set-up a tag for each MIDI input. */
inline SettingsFile::Form form()
{
    static_assert(StateBytesCheck::maxBytes * 4 / 3 < 128 * 1024);
    return {256 * 1024,
            256,
            {"windowX", "windowY", "audioSetup", "shouldMuteInput", "filterState", "lastStateFile"}};
}

/** Restores the processor from a state file the user chose in the options menu: read through the
    bounded door, so a FIFO, a device or a huge file is refused; false when nothing was restored. */
inline bool loadStateFile(juce::AudioProcessor& processor, const juce::File& file)
{
    const auto bytes = OutsideFile::read(file, StateBytesCheck::maxBytes);
    if (!bytes || bytes->isEmpty())
        return false;
    processor.setStateInformation(bytes->getData(), (int)bytes->getSize());
    return true;
}

/** Writes the processor's state to a file the user chose, replacing it whole or not at all. */
inline bool saveStateFile(juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation(bytes);
    return !bytes.isEmpty() && OutsideFile::replace(file, bytes);
}
} // namespace StandaloneSettings
