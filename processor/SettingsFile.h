#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstddef>

/** A settings file from outside, in the form the framework's PropertiesFile writes (a PROPERTIES
    element of VALUE name/val pairs, a value that is an XML element nested in its VALUE), read
    once and written back a while after the last change and when destroyed.

    It is read through a bounded door: only a regular file (links followed) within the byte cap,
    opened without blocking, with no document type declaration or entity, parsed without
    fetching anything, holding few tags, and each value it holds as small and plain (a value may
    itself be parsed as XML by whoever reads it). Only the named keys are read and written. A
    file is taken only when what it holds, written back, is taken again. Anything else leaves
    the settings empty, and the next save replaces the file; a failed save leaves it as it was. */
class SettingsFile : public juce::PropertySet, private juce::Timer
{
  public:
    /** What a file may hold. */
    struct Form
    {
        std::size_t maxFileBytes;
        /** Tags ('<') in the file, and in each value. */
        int maxTags;
        /** The keys read and written; any other is dropped. */
        juce::StringArray keys;
    };

    /** Reads the file those options name (on Linux always the user's: the all-users one would
        be in /var, writable by root alone). */
    SettingsFile(const juce::PropertiesFile::Options& options, Form form);

    /** Writes a pending change. */
    ~SettingsFile() override;

    const juce::File& getFile() const noexcept { return file; }

    /** Whether values were read from the file (false when it was missing or refused). */
    bool wasRead() const noexcept { return read; }

    /** Writes the values now, through a temporary file that then replaces the file. */
    bool save();

    /** Writes the values if a change is pending. */
    bool saveIfNeeded();

    /** The text a save writes for these values. */
    juce::String textFor(const juce::StringPairArray& values) const;

  private:
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const juce::PropertiesFile::Options options;
    const Form form;
    bool needsWriting = false, read = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFile)
};
