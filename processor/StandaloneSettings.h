#pragma once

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
} // namespace StandaloneSettings
