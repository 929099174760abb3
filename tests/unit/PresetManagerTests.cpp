/*
 * Tests the preset manager's first start, its saves and save dialog, and how a save behaves when a
 * write fails, the process dies, the folder is read-only, two processes save at once, links sit at
 * the names it writes, or the name is long. Each test builds the processor through the PresetTest
 * fixture, then calls manager().savePresetInternal either with a file or with an empty file, which
 * goes through the chooser stub. The results are checked against stateBytes(), the preset name,
 * the modified flag and the listing of the preset folder. Tests that need a crash, a non-root user
 * or a second writer fork, either directly or through BoundedChild, and the parent judges only
 * what is left on disk. makeProcessor comes first in each test, since it creates the folder and
 * Default.rcp, and the expected listings count them.
 */
#include "PresetChildProcess.h"
#include "PresetTestSupport.h"
#include "presets/PresetBox.h"
#include "processor/ParameterIds.h"

#include <set>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using PresetManager = PresetTest;

TEST_F(PresetManager, FirstUseCreatesTheFolderAndADefaultPresetHoldingTheDefaultState)
{
    // The home starts empty, so the folder and its default preset checked below can only have come
    // from makeProcessor.
    ASSERT_FALSE(home.path().getChildFile("Documents").exists());
    makeProcessor();

    const auto defaultPreset = presetFolder().getChildFile("Default.rcp");
    ASSERT_TRUE(defaultPreset.existsAsFile());
    EXPECT_EQ(bytesOf(defaultPreset), stateBytes());
    EXPECT_EQ(fileNamesIn(presetFolder()), juce::StringArray{"Default.rcp"});

    const auto tree = decode(bytesOf(defaultPreset));
    EXPECT_EQ(tree.getType().toString(), "Brimwell");
    EXPECT_EQ(tree["Current_Selected_Preset"].toString(), "Default");
    EXPECT_EQ(tree["Preset_Has_Been_Modified"], juce::var(false));
    EXPECT_EQ(tree.getNumChildren(), 11);
    // Children are looked up by their id property; in the default state dryMix holds 100 and
    // ultraMode holds 1.
    EXPECT_DOUBLE_EQ((double)tree.getChildWithProperty("id", ParameterIds::dryMix)["value"], 100.0);
    EXPECT_DOUBLE_EQ((double)tree.getChildWithProperty("id", ParameterIds::ultraMode)["value"], 1.0);
}

TEST_F(PresetManager, AnExistingDefaultPresetIsNeverRewritten)
{
    // The file exists before the processor does, so startup finds it; its bytes must stay while
    // the current preset is still named Default.
    const auto defaultPreset = writeFile(presetFolder().getChildFile("Default.rcp"), "someone's own default");
    makeProcessor();

    EXPECT_EQ(defaultPreset.loadFileAsString(), "someone's own default");
    EXPECT_EQ(presetName(), "Default");
    EXPECT_EQ(modifiedFlag(), juce::var(false));
}

TEST_F(PresetManager, AFolderNamedLikeTheDefaultPresetIsLeftAlone)
{
    // A directory takes the default preset's name; startup neither replaces it with a file nor
    // adds another entry beside it.
    const auto folder = presetFolder().getChildFile("Default.rcp");
    ASSERT_TRUE(folder.createDirectory());
    makeProcessor();

    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(fileNamesIn(presetFolder()), juce::StringArray{"Default.rcp"});
    EXPECT_EQ(presetName(), "Default");
}

TEST_F(PresetManager, SavingWritesExactlyTheStateUnderTheFileName)
{
    struct Case
    {
        const char* what;
        juce::String oldContent; // empty: no file yet
    };
    // The second case leaves an old file of 10000 bytes, longer than the state, so any tail left
    // behind would break the byte comparison below.
    const Case cases[] = {{"new file", {}}, {"longer old file", juce::String::repeatedString("x", 10000)}};

    makeProcessor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = presetFolder().getChildFile("Crunch.rcp");
        file.deleteFile();
        if (c.oldContent.isNotEmpty())
            writeFile(file, c.oldContent);
        // Name and flag are set to other values first, so the checks after the save prove that the
        // save set them: the name from the file name without ".rcp", the flag cleared.
        setPresetProperties("Elsewhere", true);

        ASSERT_TRUE(manager().savePresetInternal(file, nullptr));

        EXPECT_EQ(presetName(), "Crunch");
        EXPECT_EQ(modifiedFlag(), juce::var(false));
        EXPECT_EQ(bytesOf(file), stateBytes());
        EXPECT_EQ(decode(bytesOf(file))["Current_Selected_Preset"].toString(), "Crunch");
        // Only the two presets are listed, so no temporary file is left after either case.
        EXPECT_EQ(fileNamesIn(presetFolder()), (juce::StringArray{"Crunch.rcp", "Default.rcp"}));
    }
}

TEST_F(PresetManager, TheSaveDialogOffersTheFirstFreeNewPresetName)
{
    makeProcessor();
    const auto folder = presetFolder();
    // Files are never deleted between cases, so each case adds to the names of the earlier ones;
    // the third rewrites New Preset.rcp and adds New Preset(2).rcp.
    const std::pair<juce::StringArray, juce::String> cases[] = {
        {{}, "New Preset.rcp"},
        {{"New Preset.rcp"}, "New Preset(2).rcp"},
        {{"New Preset.rcp", "New Preset(2).rcp"}, "New Preset(3).rcp"},
    };

    for (const auto& [existing, offered] : cases)
    {
        SCOPED_TRACE(offered);
        for (const auto& name : existing)
            writeFile(folder.getChildFile(name));
        // Only this round's question is kept, so a size of 1 proves the dialog was asked exactly
        // once.
        chooser->questions.clear();

        // An empty file sends the save through the chooser; nothing is saved here, so the result
        // is false.
        EXPECT_FALSE(manager().savePresetInternal({}, nullptr));

        ASSERT_EQ(chooser->questions.size(), 1u);
        EXPECT_EQ(chooser->questions[0].title, "Choose output file location...");
        EXPECT_EQ(chooser->questions[0].start, folder.getChildFile(offered));
        EXPECT_EQ(chooser->questions[0].pattern, "*.rcp");
    }
}

TEST_F(PresetManager, SavingToTheChosenFileAndCancellingTheDialog)
{
    makeProcessor();
    setPresetProperties("Kept", true);

    // An empty answer stands for a cancelled dialog: nothing is written, and name and flag stay as
    // they were.
    chooser->answer = juce::File();
    EXPECT_FALSE(manager().savePresetInternal({}, nullptr));
    EXPECT_EQ(presetName(), "Kept");
    EXPECT_EQ(modifiedFlag(), juce::var(true));
    EXPECT_EQ(fileNamesIn(presetFolder()), juce::StringArray{"Default.rcp"});

    // The chosen file lies outside the preset folder, and the preset name still comes from its
    // file name.
    chooser->answer = home.path().getChildFile("Elsewhere.rcp");
    EXPECT_TRUE(manager().savePresetInternal({}, nullptr));
    EXPECT_EQ(presetName(), "Elsewhere");
    EXPECT_EQ(bytesOf(chooser->answer), stateBytes());
}

/** Makes every write past the first bytes of a file fail, as a full disk would. */
class ScopedFileSizeLimit
{
  public:
    // Only the soft limit is lowered and the old values are kept, so the destructor can put back
    // exactly what was there.
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process, so the save meets the failure as it would on a full disk.
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        // The limit goes back before the handler does, so no write can raise SIGXFSZ under its
        // default action, which ends the process.
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, previousHandler);
    }

  private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

TEST_F(PresetManager, AFailedWriteKeepsTheOldPresetAndTheState)
{
    makeProcessor();
    // The old file holds 32 bytes; the 16-byte limit below cuts short any write of a state longer
    // than that.
    const auto file =
        writeFile(presetFolder().getChildFile("Old.rcp"), juce::String::repeatedString("old ", 8));
    const auto oldBytes = bytesOf(file);
    setPresetProperties("Old", true);

    bool saved = true;
    {
        // Nothing may be printed while the limit holds: a log file would be cut short too.
        const ScopedFileSizeLimit limit(16);
        saved = manager().savePresetInternal(file, nullptr);
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(bytesOf(file), oldBytes);
    EXPECT_EQ(presetName(), "Old");
    EXPECT_EQ(modifiedFlag(), juce::var(true));
    // No partly written file remains beside the old preset.
    EXPECT_EQ(fileNamesIn(presetFolder()), (juce::StringArray{"Default.rcp", "Old.rcp"}));
}

TEST_F(PresetManager, ASaveCutShortLeavesNothingThatIsListed)
{
    makeProcessor();
    const auto file = writeFile(presetFolder().getChildFile("Crunch.rcp"), "old bytes");

    // The child dies at its first write, as a crash would end a save: nothing is cleaned up.
    const pid_t child = fork();
    // In the child, SIGXFSZ exits with 77 at once, so the save stops at its first written byte
    // with no cleanup; an exit of 0 would mean the save wrote nothing.
    if (child == 0)
    {
        signal(SIGXFSZ, [](int) { _exit(77); });
        rlimit none{};
        getrlimit(RLIMIT_FSIZE, &none);
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        manager().savePresetInternal(file, nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 77 proves the signal fired, so the parent inspects what an interrupted save really
    // leaves.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 77) << "the save was not cut short";

    const auto names = fileNamesIn(presetFolder());
    // Three entries: the two presets and one leftover, which must not end in ".rcp" so it is never
    // taken for a preset.
    ASSERT_EQ(names.size(), 3) << names.joinIntoString(", ");
    for (const auto& name : names)
        EXPECT_TRUE(name == "Crunch.rcp" || name == "Default.rcp" || !name.endsWithIgnoreCase(".rcp"))
            << name;
    EXPECT_EQ(file.loadFileAsString(), "old bytes");

    // Once a PresetBox is built on the manager, presetFiles holds only the two real presets, in
    // this order, and not the leftover.
    PresetBox box(manager());
    EXPECT_EQ(manager().presetFiles,
              (juce::Array<juce::File>{file, presetFolder().getChildFile("Default.rcp")}));
}

TEST_F(PresetManager, AReadOnlyFolderKeepsItsPresetWhole)
{
    makeProcessor();
    const auto file = writeFile(presetFolder().getChildFile("Old.rcp"), "old bytes");

    // As a user: root writes into a read-only folder all the same, and CI runs as root.
    EXPECT_TRUE(runInBoundedChild(asUserWithHome(home.path()),
                                  [&]
                                  {
                                      // Assertions here report from the child and end only the
                                      // body; wait() turns that into a failed result in the
                                      // parent.
                                      ASSERT_NE(geteuid(), 0u);
                                      ASSERT_TRUE(presetFolder().setReadOnly(true, false));
                                      EXPECT_FALSE(manager().savePresetInternal(file, nullptr));
                                      presetFolder().setReadOnly(false, false);
                                  }));

    EXPECT_EQ(file.loadFileAsString(), "old bytes");
    EXPECT_EQ(fileNamesIn(presetFolder()), (juce::StringArray{"Default.rcp", "Old.rcp"}));
}

TEST_F(PresetManager, TwoProcessesSavingOneNameAtOnceEachReplaceItWithAWholeStateOfTheirOwn)
{
    makeProcessor();
    const auto file = presetFolder().getChildFile("Shared.rcp");
    constexpr int rounds = 1000;

    // Each save writes a state of its own, so that what a file holds tells which save wrote it.
    const auto setRound = [this](int writer, int round)
    { state().setProperty("Round", juce::String(writer) + ":" + juce::String(round), nullptr); };
    const auto key = [](const juce::MemoryBlock& bytes)
    { return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize()); };
    // states[w][r] is exactly what writer w saves in round r; statesOf holds the same bytes as a
    // set, so any content can be matched to the other writer with one lookup.
    std::vector<juce::MemoryBlock> states[2];
    std::set<std::string> statesOf[2];
    for (const int writer : {0, 1})
        for (int round = 0; round < rounds; ++round)
        {
            setRound(writer, round);
            // Name and flag are set as the save itself sets them, so the stored bytes match what
            // each save writes.
            setPresetProperties("Shared", false);
            states[writer].push_back(stateBytes());
            statesOf[writer].insert(key(states[writer].back()));
        }

    const auto saveAll = [&](int writer)
    {
        for (int round = 0; round < rounds; ++round)
        {
            setRound(writer, round);
            ASSERT_TRUE(manager().savePresetInternal(file, nullptr)) << "round " << round;

            // Only the other process may have replaced it since, and only with a whole state.
            const auto found = bytesOf(file);
            // Right after its own save, a writer finds either its own state of that round or a
            // whole state of the other writer; a mixed or cut-off file matches neither.
            ASSERT_TRUE(found == states[writer][(size_t)round] || statesOf[1 - writer].count(key(found)) == 1)
                << "writer " << writer << ", round " << round << ": " << found.getSize() << " bytes";
        }
    };
    ChildBounds bounds; // each save waits for the disk
    bounds.time = std::chrono::seconds(120);
    // The other writer runs in a forked child at the same time as this one; the file on disk is
    // shared, the processor state is each one's own after the fork.
    BoundedChild other(bounds, [&] { saveAll(1); });
    saveAll(0);
    EXPECT_TRUE(other.wait());
    // A smaller set would mean two rounds gave equal bytes, and the check in saveAll could not
    // tell which save wrote a file.
    EXPECT_EQ(statesOf[1].size(), (size_t)rounds) << "the states differ";

    const auto last = bytesOf(file);
    EXPECT_TRUE(last == states[0].back() || last == states[1].back());
    EXPECT_EQ(fileNamesIn(presetFolder()), (juce::StringArray{"Default.rcp", "Shared.rcp"}));
}

TEST_F(PresetManager, ASaveReplacesALinkAndWritesNothingThroughOne)
{
    makeProcessor();
    const auto file = presetFolder().getChildFile("Linked.rcp");
    const auto outside = home.path().getChildFile("Outside");
    // The name earlier saves wrote to, which anyone could derive from the preset's name.
    const auto derivedTemporary = presetFolder().getChildFile(
        "." + juce::String::toHexString(file.getFileName().hashCode64()) + ".saving");
    const struct
    {
        const char* what;
        bool linkAtPreset;
        bool presetLinkTargetExists;
        bool linkAtDerivedTemporary;
    } cases[] = {
        {"dangling link at the preset", true, false, false},
        {"link at the preset to a file outside", true, true, false},
        {"dangling link at the derived temporary name", false, false, true},
        {"both", true, false, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        outside.deleteRecursively();
        ASSERT_TRUE(outside.createDirectory());
        file.deleteFile();
        derivedTemporary.deleteFile();
        if (c.presetLinkTargetExists)
            writeFile(outside.getChildFile("theirs.rcp"), "theirs");
        // The link points at theirs.rcp in Outside, which exists only in the second case, so in
        // the other cases it dangles.
        ASSERT_TRUE(!c.linkAtPreset || outside.getChildFile("theirs.rcp").createSymbolicLink(file, true));
        // planted never exists; a save that followed this link would create it outside the preset
        // folder.
        ASSERT_TRUE(!c.linkAtDerivedTemporary ||
                    outside.getChildFile("planted").createSymbolicLink(derivedTemporary, true));
        const auto outsideBefore = fileNamesIn(outside);

        ASSERT_TRUE(manager().savePresetInternal(file, nullptr));

        struct stat info = {};
        // lstat looks at the name itself rather than at a link's target, so a kept link that was
        // written through fails here.
        ASSERT_EQ(lstat(file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "the preset is a file, not a link";
        EXPECT_EQ(bytesOf(file), stateBytes());
        EXPECT_EQ(fileNamesIn(outside), outsideBefore) << "nothing is made outside the preset folder";
        EXPECT_EQ(outside.getChildFile("theirs.rcp").loadFileAsString(),
                  c.presetLinkTargetExists ? "theirs" : "");
        // A planted link counts as a third entry beside the two presets; no temporary file is left
        // in any case.
        EXPECT_EQ(fileNamesIn(presetFolder()).size(), c.linkAtDerivedTemporary ? 3 : 2)
            << fileNamesIn(presetFolder()).joinIntoString(", ");
    }
}

TEST_F(PresetManager, AnyNameTheFileSystemTakesCanBeSaved)
{
    makeProcessor();
    const auto accent = juce::String::fromUTF8("\xc3\xa9"); // two bytes in UTF-8
    // With ".rcp" the names take 252, 255, 255 and 256 bytes: 125 two-byte accents and one "c"
    // make 251, and only the last case passes 255.
    const struct
    {
        juce::String name;
        bool saved; // a file name holds 255 bytes, ".rcp" included
    } cases[] = {
        {juce::String::repeatedString("a", 248), true},
        {juce::String::repeatedString("b", 251), true},
        {juce::String::repeatedString(accent, 125) + "c", true},
        {juce::String::repeatedString("d", 252), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.name.getNumBytesAsUTF8()) + " bytes");
        // Each case starts from Before, so a failed save is seen to keep that name and a
        // successful one to replace it.
        setPresetProperties("Before", true);
        const auto file = presetFolder().getChildFile(c.name + ".rcp");

        EXPECT_EQ(manager().savePresetInternal(file, nullptr), c.saved);

        EXPECT_EQ(file.existsAsFile(), c.saved);
        EXPECT_EQ(presetName(), c.saved ? c.name : "Before");
        if (c.saved)
        {
            EXPECT_EQ(bytesOf(file), stateBytes());
        }
        EXPECT_EQ(fileNamesIn(presetFolder()).size(), c.saved ? 2 : 1) << "no temporary file is left";
        // Deleting the file leaves only Default.rcp for the next case, which the count of 2 or 1
        // relies on.
        file.deleteFile();
    }
}
} // namespace
