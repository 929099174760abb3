#include "editor/EditorSettingsFile.h"

#include "processor/OutsideFile.h"

namespace
{
const char* const rootTag = "PROPERTIES";

juce::File settingsFileFor(juce::PropertiesFile::Options options)
{
#if JUCE_LINUX || JUCE_BSD
    options.commonToAllUsers = false;
#else
    if (options.commonToAllUsers)
    {
        const auto common = options.getDefaultFile();
        if (common.getParentDirectory().createDirectory() && common.getParentDirectory().hasWriteAccess())
            return common;
        options.commonToAllUsers = false;
    }
#endif
    return options.getDefaultFile();
}

/** The settings document, or nothing when the bytes are not a text the framework's form allows. A
    document type declaration is refused outright: it is how an XML file makes its reader fetch
    other files or expand entities; a cap on the tags bounds the parser's recursion, one level
    per nested element. */
std::unique_ptr<juce::XmlElement> parseSettings(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    if (!juce::CharPointer_UTF8::isValidString(data, (int)bytes.getSize()))
        return {};
    const auto text = juce::String::fromUTF8(data, (int)bytes.getSize());
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return {};

    int tags = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c == '<' && ++tags > EditorSettingsFile::maxTags)
            return {};

    // Parsed from text, the document has no source to fetch anything from.
    return juce::parseXMLIfTagMatches(text, rootTag);
}
} // namespace

EditorSettingsFile::EditorSettingsFile(const juce::PropertiesFile::Options& o)
    : juce::PropertySet(o.ignoreCaseOfKeyNames), file(settingsFileFor(o)), options(o)
{
    const auto bytes = OutsideFile::read(file, maxFileBytes);
    if (const auto document = bytes ? parseSettings(*bytes) : nullptr)
        for (const auto* value : document->getChildWithTagNameIterator("VALUE"))
            if (const auto name = value->getStringAttribute("name"); name.isNotEmpty())
                getAllProperties().set(name, value->getStringAttribute("val"));
}

EditorSettingsFile::~EditorSettingsFile()
{
    stopTimer();
    if (needsWriting)
        save();
}

bool EditorSettingsFile::save()
{
    stopTimer();
    if (options.doNotSave || file == juce::File() || file.isDirectory() ||
        !file.getParentDirectory().createDirectory())
        return false;

    const auto text = createXml(rootTag)->toString();
    if (!OutsideFile::replace(file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;
    needsWriting = false;
    return true;
}

void EditorSettingsFile::propertyChanged()
{
    needsWriting = true;
    if (options.millisecondsBeforeSaving > 0)
        startTimer(options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        save();
}

void EditorSettingsFile::timerCallback()
{
    save();
}
