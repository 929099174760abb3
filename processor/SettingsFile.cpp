#include "processor/SettingsFile.h"

#include "processor/OutsideFile.h"

namespace
{
const char* const rootTag = "PROPERTIES";
const char* const valueTag = "VALUE";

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

/** Whether a text may reach the framework's XML parser: no document type declaration or entity
    (how an XML text makes its reader fetch other files or expand without end), and a cap on the
    tags, which bounds the parser's recursion (one level per nested element). */
bool isPlainXmlText(const juce::String& text, int maxTags)
{
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return false;

    int tags = 0;
    for (auto c = text.getCharPointer(); !c.isEmpty(); ++c)
        if (*c == '<' && ++tags > maxTags)
            return false;
    return true;
}

/** A value that is an XML element, parsed; nothing for any other value. */
std::unique_ptr<juce::XmlElement> elementIn(const juce::String& value, int maxTags)
{
    if (!value.trimStart().startsWithChar('<') || !isPlainXmlText(value, maxTags))
        return {};
    return juce::parseXML(value);
}
} // namespace

SettingsFile::SettingsFile(const juce::PropertiesFile::Options& o, Form f)
    : juce::PropertySet(o.ignoreCaseOfKeyNames), file(settingsFileFor(o)), options(o), form(std::move(f))
{
    const auto bytes = OutsideFile::read(file, form.maxFileBytes);
    if (!bytes)
        return;
    const auto* data = static_cast<const char*>(bytes->getData());
    if (!juce::CharPointer_UTF8::isValidString(data, (int)bytes->getSize()))
        return;
    const auto text = juce::String::fromUTF8(data, (int)bytes->getSize());
    if (!isPlainXmlText(text, form.maxTags))
        return;

    // Parsed from text, the document has no source to fetch anything from.
    const auto document = juce::parseXMLIfTagMatches(text, rootTag);
    if (document == nullptr)
        return;

    juce::StringPairArray values(options.ignoreCaseOfKeyNames);
    for (const auto* value : document->getChildWithTagNameIterator(valueTag))
    {
        const auto name = value->getStringAttribute("name");
        if (!form.keys.contains(name, options.ignoreCaseOfKeyNames))
            continue;
        const auto* element = value->getFirstChildElement();
        const auto stored =
            element != nullptr
                ? element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                : value->getStringAttribute("val");
        // Whoever reads a value may parse it as XML in turn (the framework's getXmlValue does).
        if (!isPlainXmlText(stored, form.maxTags))
            return;
        values.set(name, stored);
    }

    // What this file holds must be taken again once a save writes it back.
    const auto written = textFor(values);
    if ((std::size_t)written.getNumBytesAsUTF8() > form.maxFileBytes ||
        !isPlainXmlText(written, form.maxTags))
        return;

    getAllProperties() = values;
    read = true;
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    saveIfNeeded();
}

juce::String SettingsFile::textFor(const juce::StringPairArray& values) const
{
    // The framework's form: a value that is an XML element is nested in its VALUE.
    juce::XmlElement root(rootTag);
    for (const auto& key : form.keys)
    {
        if (!values.containsKey(key))
            continue;
        const auto value = values[key];
        auto* entry = root.createNewChildElement(valueTag);
        entry->setAttribute("name", key);
        if (auto element = elementIn(value, form.maxTags))
            entry->addChildElement(element.release());
        else
            entry->setAttribute("val", value);
    }
    return root.toString();
}

bool SettingsFile::save()
{
    stopTimer();
    if (options.doNotSave || file == juce::File() || file.isDirectory() ||
        !file.getParentDirectory().createDirectory())
        return false;

    juce::String text;
    {
        const juce::ScopedLock held(getLock());
        text = textFor(getAllProperties());
    }
    if (!OutsideFile::replace(file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;
    needsWriting = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    return !needsWriting || save();
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (options.millisecondsBeforeSaving > 0)
        startTimer(options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        save();
}

void SettingsFile::timerCallback()
{
    save();
}
