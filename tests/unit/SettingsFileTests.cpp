// The settings file behind the editor's size memory and the Standalone's settings: what it takes,
// what it writes back, the framework's form both ways, and reads that meet another's save.

#include "PresetScopedHome.h"
#include "processor/OutsideFile.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string repeat(const std::string& s, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += s;
    return result;
}

class SettingsFileTest : public ::testing::Test
{
  protected:
    juce::PropertiesFile::Options options() const
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "Test";
        o.filenameSuffix = ".settings";
        o.folderName = home.path().getChildFile("settings").getFullPathName();
        o.millisecondsBeforeSaving = -1; // saved only when asked or destroyed
        return o;
    }

    juce::File file() const { return options().getDefaultFile(); }

    void write(const std::string& text)
    {
        ASSERT_TRUE(file().getParentDirectory().createDirectory());
        ASSERT_TRUE(file().replaceWithData(text.data(), text.size()));
    }

    ScopedTemporaryHome home;
};

/** Small caps, so the table's files reach them. */
const SettingsFile::Form smallForm{1024, 8, {"a", "b"}};
} // namespace

TEST_F(SettingsFileTest, WhatItTakesItTakesAgainOnceItsOwnSaveWroteItBack)
{
    // Each file is either refused (empty settings) or taken; taken and saved, the file is taken
    // again with the same values. The caps: 8 tags and 1024 bytes.
    const auto value = [](const char* key, const std::string& v)
    { return "<VALUE name=\"" + std::string(key) + "\" val=\"" + v + "\"/>"; };
    const struct
    {
        const char* what;
        std::string text;
        bool taken;
    } cases[] = {
        {"two values", header + "<PROPERTIES>" + value("a", "1") + value("b", "2") + "</PROPERTIES>", true},
        // Eight tags without a declaration: keys of no use dropped, a save adds the declaration.
        {"eight tags of keys of no use",
         "<PROPERTIES>" + value("a", "1") + value("x", "") + value("y", "") + value("z", "") +
             value("w", "") + value("v", "") + "</PROPERTIES>",
         true},
        {"nine tags", header + "<PROPERTIES>" + repeat(value("x", ""), 6) + "</PROPERTIES>", false},
        // The writer's line breaks and indent make this file 11 bytes longer: taken 11 bytes short
        // of the cap, not 10 bytes short.
        {"written back, at the byte cap",
         header + "<PROPERTIES>" + value("a", std::string(925, 'x')) + "</PROPERTIES>", true},
        {"written back, a byte over the cap",
         header + "<PROPERTIES>" + value("a", std::string(926, 'x')) + "</PROPERTIES>", false},
        // Each '>' written back as an entity of four bytes.
        {"written back, over the cap by its escapes",
         header + "<PROPERTIES>" + value("a", std::string(300, '>')) + "</PROPERTIES>", false},
        {"an XML value",
         header + "<PROPERTIES><VALUE name=\"a\"><SETUP rate=\"48000\"/></VALUE></PROPERTIES>", true},
        {"an XML value in an attribute",
         header + "<PROPERTIES>" + value("a", "&lt;SETUP rate=&quot;1&quot;/&gt;") + "</PROPERTIES>", true},
        {"a document type in a value",
         header + "<PROPERTIES>" +
             value("a", "&lt;!DOCTYPE a [&lt;!ENTITY a &quot;x&amp;a;&quot;&gt;]&gt;&lt;a/&gt;") +
             "</PROPERTIES>",
         false},
        {"nine elements in a value",
         header + "<PROPERTIES>" + value("a", repeat("&lt;a&gt;", 9) + repeat("&lt;/a&gt;", 9)) +
             "</PROPERTIES>",
         false},
        {"another root", header + "<SETTINGS>" + value("a", "1") + "</SETTINGS>", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        write(c.text);
        juce::StringPairArray taken;
        {
            SettingsFile settings(options(), smallForm);
            EXPECT_EQ(settings.wasRead(), c.taken);
            EXPECT_EQ(settings.getAllProperties().size() > 0, c.taken);
            taken = settings.getAllProperties();
            ASSERT_TRUE(settings.save());
        }

        SettingsFile again(options(), smallForm);
        EXPECT_TRUE(again.wasRead());
        EXPECT_EQ(again.getAllProperties(), taken);
        EXPECT_LE(file().getSize(), (juce::int64)smallForm.maxFileBytes);
    }
}

TEST_F(SettingsFileTest, ReadsAndWritesTheFrameworksFormOfTheStandalonesSettings)
{
    // A file the framework's own property file wrote is read with every value, the nested audio
    // set-up included; what this one writes, the framework's reads back the same.
    const SettingsFile::Form form{256 * 1024, 256, {"windowX", "audioSetup", "filterState"}};
    juce::MemoryBlock state;
    for (int i = 0; i < 3000; ++i)
        state.append(&i, 1);
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    setup.setAttribute("audioOutputDeviceName", "system");
    setup.createNewChildElement("MIDIINPUT")->setAttribute("name", "a & b <c>");

    const auto expectValues = [&](juce::PropertySet& settings)
    {
        EXPECT_EQ(settings.getIntValue("windowX"), -120);
        const auto readSetup = settings.getXmlValue("audioSetup");
        ASSERT_NE(readSetup, nullptr);
        EXPECT_TRUE(readSetup->isEquivalentTo(&setup, false));
        juce::MemoryBlock readState;
        EXPECT_TRUE(readState.fromBase64Encoding(settings.getValue("filterState")));
        EXPECT_EQ(readState, state);
    };

    {
        juce::PropertiesFile framework(options());
        framework.setValue("windowX", -120);
        framework.setValue("audioSetup", &setup);
        framework.setValue("filterState", state.toBase64Encoding());
        ASSERT_TRUE(framework.save());
    }
    {
        SettingsFile settings(options(), form);
        ASSERT_TRUE(settings.wasRead());
        expectValues(settings);
        settings.setValue("windowX", 5);
        settings.setValue("windowX", -120);
        ASSERT_TRUE(settings.save());
    }
    EXPECT_TRUE(file().loadFileAsString().contains("<VALUE name=\"audioSetup\">"));
    juce::PropertiesFile framework(options());
    expectValues(framework);
}

TEST_F(SettingsFileTest, TheStandalonesLargestSettingsAreTakenAgainAfterItsSave)
{
    // Every key the Standalone keeps, each at its largest: the largest state the processor
    // restores, an audio set-up with 64 MIDI inputs, a long path; saved and read back whole.
    auto standalone = StandaloneSettings::options("Test");
    standalone.folderName = options().folderName;
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    for (int i = 0; i < 64; ++i)
        setup.createNewChildElement("MIDIINPUT")->setAttribute("name", "MIDI input " + juce::String(i));
    juce::StringPairArray stored;
    {
        SettingsFile settings(standalone, StandaloneSettings::form());
        settings.setValue("windowX", 1900);
        settings.setValue("windowY", -20);
        settings.setValue("audioSetup", &setup);
        settings.setValue("shouldMuteInput", false);
        settings.setValue("filterState",
                          juce::MemoryBlock(StateBytesCheck::maxBytes, true).toBase64Encoding());
        settings.setValue("lastStateFile", "/" + juce::String::repeatedString("folder/", 580) + "state");
        stored = settings.getAllProperties();
        ASSERT_EQ(stored.size(), StandaloneSettings::form().keys.size());
    }
    SettingsFile again(standalone, StandaloneSettings::form());
    EXPECT_TRUE(again.wasRead());
    EXPECT_EQ(again.getAllProperties(), stored);
}

TEST_F(SettingsFileTest, AReadThatMeetsAnothersSaveReadsOneWholeFile)
{
    // Another editor saves as this one does, by a rename over the file: 1,000 reads while it
    // alternates two files each read one of them whole, never nothing.
    const SettingsFile::Form form{4096, 8, {"sizeRatio"}};
    const std::string texts[] = {header + "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.25\"/></PROPERTIES>",
                                 header + "<PROPERTIES><VALUE name=\"sizeRatio\" val=\"0.5\"/>" +
                                     std::string(2000, ' ') + "</PROPERTIES>"};
    write(texts[0]);

    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::thread saver(
        [&]
        {
            for (int i = 0; !done; ++i)
                if (OutsideFile::replace(file(), texts[i % 2].data(), texts[i % 2].size()))
                    ++saves;
        });
    // At least 1,000 reads, over at least 300 saves.
    int reads = 0, nothing = 0, quarter = 0, half = 0;
    for (; reads < 1000 || saves < 300; ++reads)
    {
        const SettingsFile settings(options(), form);
        const auto ratio = settings.getValue("sizeRatio");
        nothing += settings.wasRead() ? 0 : 1;
        quarter += ratio == "0.25" ? 1 : 0;
        half += ratio == "0.5" ? 1 : 0;
    }
    done = true;
    saver.join();
    EXPECT_EQ(nothing, 0);
    EXPECT_EQ(quarter + half, reads);
    EXPECT_GT(quarter, 0);
    EXPECT_GT(half, 0);
}

// The options menu's state files: what the user saved loads again, and a chosen file that is no
// state file of a sane size is refused without blocking or being read whole.
TEST_F(SettingsFileTest, TheStandalonesStateFilesGoThroughTheBoundedDoor)
{
    auto saved = std::make_unique<ZiruzozodAudioProcessor>();
    saved->getParameters()[1]->setValueNotifyingHost(0.8f);
    const auto stateFile = home.path().getChildFile("state.bin");
    ASSERT_TRUE(StandaloneSettings::saveStateFile(*saved, stateFile));

    auto loaded = std::make_unique<ZiruzozodAudioProcessor>();
    ASSERT_TRUE(StandaloneSettings::loadStateFile(*loaded, stateFile));
    EXPECT_FLOAT_EQ(loaded->getParameters()[1]->getValue(), saved->getParameters()[1]->getValue());

    const auto fifo = home.path().getChildFile("fifo");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto sparse = home.path().getChildFile("sparse");
    ASSERT_TRUE(sparse.create());
    ASSERT_EQ(::truncate(sparse.getFullPathName().toRawUTF8(), 1 << 30), 0);
    for (const auto& refused : {fifo, sparse, juce::File("/dev/zero"), home.path()})
        EXPECT_FALSE(StandaloneSettings::loadStateFile(*loaded, refused)) << refused.getFullPathName();
    EXPECT_FLOAT_EQ(loaded->getParameters()[1]->getValue(), saved->getParameters()[1]->getValue());
}
