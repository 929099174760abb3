/*
 * Drives a PresetBox over a real preset folder and checks the menu it builds, the folder walk, and
 * the loads, steps, deletes and saves it carries out against the processor's state. The fixture
 * makes a processor, writes preset files as renamed copies of the current state, and picks items
 * by their text, so a synchronous selection performs the load at once, while the steps deliver
 * their loads as messages that deliverMessages pumps. Dialogs go to a chooser stub whose answers
 * the tests set beforehand and whose recorded questions they check afterwards. Cases that could
 * block, loop or use too much memory run in a bounded child process, so a stuck read or walk fails
 * the test instead of hanging it.
 */
#include "PresetChildProcess.h"
#include "PresetTestSupport.h"
#include "presets/PresetBox.h"
#include "processor/ParameterIds.h"
#include "processor/StateBytesCheck.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The menu as text: items as name#id, sub-menus as title[...], disabled sub-menus as title![...]. */
juce::String describe(const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    // Walks the menu recursively in item order. For example, folders A and B holding x and y,
    // followed by a top-level z, read "A[x#1] B[y#2] z#3", and an empty folder reads "Empty![]".
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            parts.add(item.text + (item.isEnabled ? "[" : "![") + describe(*item.subMenu) + "]");
        else
            parts.add(item.text + "#" + juce::String(item.itemID));
    }
    return parts.joinIntoString(" ");
}

// Fixture on top of PresetTest that owns the box under test and builds presets from the
// processor's live state.
class PresetBoxTest : public PresetTest
{
  protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        makeProcessor();
        // Without this file the menus hold only the entries each test makes.
        presetFolder().getChildFile("Default.rcp").deleteFile();
    }

    PresetBox& makeBox()
    {
        // The new box is built before the old one is destroyed. It reads the folder as it stands,
        // so tests call this after making their entries.
        box = std::make_unique<PresetBox>(manager());
        return *box;
    }

    /** The bytes of the current state renamed, unmodified, with some parameter values changed. */
    juce::MemoryBlock presetBytes(const juce::String& name, std::map<juce::String, double> values = {})
    {
        // Works on a copy, so making a preset leaves the live state untouched.
        auto tree = state().createCopy();
        tree.setProperty("Current_Selected_Preset", name, nullptr);
        tree.setProperty("Preset_Has_Been_Modified", false, nullptr);
        for (const auto& [id, value] : values)
            tree.getChildWithProperty("id", id).setProperty("value", value, nullptr);
        return encode(tree);
    }

    /** Makes a preset file (or, for a path ending in "/", a folder) below the preset folder. */
    void makeEntries(const juce::StringArray& paths)
    {
        for (const auto& path : paths)
        {
            // A trailing "/" gives a folder, even one named like a preset, as in "Bank.rcp/".
            // Otherwise the file's stored name is its file name without the extension, so
            // "B/y.rcp" holds "y".
            if (path.endsWith("/"))
                presetFolder().getChildFile(path).createDirectory();
            else
                writeFile(presetFolder().getChildFile(path),
                          presetBytes(presetFolder().getChildFile(path).getFileNameWithoutExtension()));
        }
    }

    void select(const juce::String& text, juce::NotificationType notification = juce::sendNotificationSync)
    {
        // The first item whose text matches wins. With a sync notification, the box acts on the
        // choice before setSelectedId returns.
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText(i) == text)
                return box->setSelectedId(box->getItemId(i), notification);
        // FAIL ends only this helper, so the calling test goes on and its later checks report what
        // followed.
        FAIL() << "no item " << text;
    }

    juce::StringArray listedFiles()
    {
        juce::StringArray paths;
        // Keeps the manager's order, which the tests compare with the expected menu order.
        for (const auto& file : manager().presetFiles)
            paths.add(file.getRelativePathFrom(presetFolder()));
        return paths;
    }

    // Reads the parameter's live value, not the tree, so a value the tree has not yet heard of
    // still shows here.
    float parameter(const char* id) { return processor->apvts->getRawParameterValue(id)->load(); }

    /** Delivers the box's queued change notifications. */
    static void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil(20); }

    // Kept across calls so that a test can rebuild the box mid-test.
    std::unique_ptr<PresetBox> box;
};

TEST_F(PresetBoxTest, TheMenuListsSubFoldersFirstThenThePresetsSorted)
{
    struct Case
    {
        juce::StringArray entries;
        juce::String menu;
        juce::StringArray files;
    };
    // Item IDs run from 1 in menu order across all sub-menus. Names sort case-insensitively and
    // the extension is matched in any case ("c.RCP"). A folder named "Bank.rcp" is listed as an
    // item and not walked, non-preset files are left out, and an empty folder shows as a disabled
    // sub-menu.
    const Case cases[] = {
        {{"z.rcp", "B/y.rcp", "A/x.rcp"}, "A[x#1] B[y#2] z#3", {"A/x.rcp", "B/y.rcp", "z.rcp"}},
        {{"b.rcp", "A.rcp", "c.RCP"}, "A#1 b#2 c#3", {"A.rcp", "b.rcp", "c.RCP"}},
        {{"Bank.rcp/inner.rcp", "a.rcp"}, "a#1 Bank#2", {"a.rcp", "Bank.rcp"}},
        {{"Empty/", "p.rcp", "notes.txt", "Deep/Er/q.rcp"},
         "Deep[Er[q#1]] Empty![] p#2",
         {"Deep/Er/q.rcp", "p.rcp"}},
        // A hidden preset is listed; what a save cut short left behind is not.
        {{".Dark.rcp", ".Crunch_temp5f3a9c01.rcp", ".a_temp7.rcp", ".Crunch.rcp.saving", "a.rcp"},
         ".Dark#1 a#2",
         {".Dark.rcp", "a.rcp"}},
        {{}, "", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.menu);
        // The folder is rebuilt for each case so that entries from one case cannot appear in the
        // next.
        presetFolder().deleteRecursively();
        presetFolder().createDirectory();
        makeEntries(c.entries);

        // A fresh box for each case, since the listing comes from the folder as it is when the box
        // is made.
        makeBox();
        EXPECT_EQ(describe(*box->getRootMenu()), c.menu);
        EXPECT_EQ(listedFiles(), c.files);
    }

    // These texts come from the last box made, the one for the empty folder.
    EXPECT_EQ(box->getTextWhenNothingSelected(), "No Preset Selected");
    EXPECT_EQ(box->getTextWhenNoChoicesAvailable(), "No Presets In Directory");
}

TEST_F(PresetBoxTest, EachRealFolderIsWalkedOnceAndTheWalkIsBounded)
{
    // Kept outside the preset folder, so its folders are reached only through links.
    const auto outside = home.path().getChildFile("Outside");
    const auto link = [](const juce::File& target, const juce::File& at)
    {
        // Creates the parent first, since a link whose folder does not exist yet could not be
        // made.
        at.getParentDirectory().createDirectory();
        return target.createSymbolicLink(at, true);
    };
    // Presets named after their level, down a chain of folders; each folder leads to the next
    // through the given links.
    const auto chain = [&](int levels, const juce::StringArray& links)
    {
        // Each level gets a folder L1, L2 and so on, a preset p<level>.rcp in it, and links to it
        // from the previous level's folder; level 1 is linked from the preset folder itself.
        juce::StringArray listed;
        juce::String path;
        auto from = presetFolder();
        for (int level = 1; level <= levels; ++level)
        {
            const auto folder = outside.getChildFile("L" + juce::String(level));
            // With two names, every folder is reached by two paths, so a walk that goes per path
            // doubles its work at each level.
            for (const auto& name : links)
                if (!link(folder, from.getChildFile(name)))
                    return juce::StringArray{"no link"};
            const auto preset = folder.getChildFile("p" + juce::String(level) + ".rcp");
            writeFile(preset, presetBytes(preset.getFileNameWithoutExtension()));
            // The expected path always goes through the first link name: with "a" and "b", each
            // real folder is expected once, under "a".
            path += links[0] + "/";
            // Presets below maxFolderDepth levels are not expected; for example, chain(3, {"d"})
            // with a deep enough bound gives "d/d/d/p3.rcp", "d/d/p2.rcp", "d/p1.rcp".
            if (level <= PresetBox::maxFolderDepth)
                listed.insert(0, path + "p" + juce::String(level) + ".rcp"); // the deepest first
            from = folder;
        }
        return listed;
    };

    const struct
    {
        const char* what;
        std::function<juce::StringArray()> make; // makes the folders, gives the files then listed
    } cases[] = {
        {"links back up the path, and to a folder walked already",
         [&]
         {
             makeEntries({"A/x.rcp"});
             const auto a = presetFolder().getChildFile("A");
             // "up" loops back to the preset folder, "self" to A itself, and "B" to A, which the
             // walk has already visited; only A's own preset may appear, once.
             return link(presetFolder(), a.getChildFile("up")) && link(a, a.getChildFile("self")) &&
                            link(a, presetFolder().getChildFile("B"))
                        ? juce::StringArray{"A/x.rcp"}
                        : juce::StringArray{"no link"};
         }},
        {"a library with a shared bank linked in twice",
         [&]
         {
             makeEntries({"Bank/a.rcp"});
             const auto shared = outside.getChildFile("Shared");
             writeFile(shared.getChildFile("s.rcp"), presetBytes("s"));
             // The shared folder is linked as both Bank/Shared and Live; it is expected once,
             // under Bank, which sorts before Live.
             return link(shared, presetFolder().getChildFile("Bank/Shared")) &&
                            link(shared, presetFolder().getChildFile("Live"))
                        ? juce::StringArray{"Bank/Shared/s.rcp", "Bank/a.rcp"}
                        : juce::StringArray{"no link"};
         }},
        // Walked per path, 2^38 folders.
        {"38 levels each holding two links to the next",
         [&] {
             // Although 2^38 paths lead through it, the chain is expected to be walked once per
             // real folder and listed only down to maxFolderDepth.
             return chain(38, {"a", "b"});
         }},
        {"a chain deeper than the walk goes", [&] { return chain(PresetBox::maxFolderDepth + 4, {"d"}); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        presetFolder().deleteRecursively();
        outside.deleteRecursively();
        presetFolder().createDirectory();
        const auto listed = c.make();

        // The box is made in the child, so a walk that loops or does not end is stopped there and
        // the case fails.
        EXPECT_TRUE(runInBoundedChild({},
                                      [&]
                                      {
                                          makeBox();
                                          EXPECT_EQ(listedFiles(), listed);
                                      }));
    }
}

TEST_F(PresetBoxTest, TheMenuReadsNoMoreThanItsBoundOfEntries)
{
    // Ten entries more than the bound allows, so a walk that ignores the bound would list them
    // all.
    const int presets = PresetBox::maxFolderEntries + 10;
    for (int i = 0; i < presets; ++i)
        ASSERT_TRUE(presetFolder().getChildFile("p" + juce::String(i) + ".rcp").create().wasOk());

    EXPECT_TRUE(runInBoundedChild({},
                                  [&]
                                  {
                                      makeBox();
                                      // Some files are listed, but no more than the bound.
                                      EXPECT_GT(manager().presetFiles.size(), 0);
                                      EXPECT_LE(manager().presetFiles.size(), PresetBox::maxFolderEntries);
                                  }));
}

TEST_F(PresetBoxTest, ChoosingAPresetLoadsItsParametersNameAndFlag)
{
    // 50000 is beyond the low-pass range: the load itself writes the clamped value into the tree.
    writeFile(presetFolder().getChildFile("Warm.rcp"),
              presetBytes("Warm", {{ParameterIds::dryMix, 50.0}, {ParameterIds::lowPass, 50000.0}}));
    // A different name and a set mark let the checks show that the load replaced both.
    setPresetProperties("Other", true);
    makeBox();

    select("Warm");

    EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 50.0f);
    // The 50000 in the file is clamped on load to 20000, the value the parameter then holds.
    EXPECT_FLOAT_EQ(parameter(ParameterIds::lowPass), 20000.0f);
    EXPECT_DOUBLE_EQ((double)state().getChildWithProperty("id", ParameterIds::lowPass)["value"], 20000.0);
    EXPECT_EQ(presetName(), "Warm");
    EXPECT_EQ(modifiedFlag(), juce::var(false)) << "changes made by the load itself mark nothing";
    EXPECT_EQ(box->currentPresetValue.toString(), "Warm");
    EXPECT_EQ(box->getText(), "Warm");
}

TEST_F(PresetBoxTest, AChangeMarksThePresetFromTheNextRefresh)
{
    makeEntries({"a.rcp", "b.rcp", "c.rcp"});
    makeBox();
    select("b");

    // The change marks the state at once, but the box's text does not follow until the next
    // refresh.
    changeParameterInTree(ParameterIds::drive, 0.5);
    EXPECT_EQ(modifiedFlag(), juce::var(true));
    EXPECT_EQ(box->getText(), "b");

    box->refreshMenu();
    // No item carries "b*", so nothing stays selected.
    EXPECT_EQ(box->getText(), "b*");
    EXPECT_EQ(box->getSelectedItemIndex(), -1);

    // With nothing selected, next goes to the first item. The load arrives as a message, hence the
    // pump that follows.
    box->nextPreset();
    deliverMessages();
    EXPECT_EQ(box->getText(), "a");
    EXPECT_EQ(presetName(), "a");
    EXPECT_EQ(modifiedFlag(), juce::var(false));
}

TEST_F(PresetBoxTest, PreviousAndNextStepThroughTheWholeMenuAndWrapAround)
{
    makeEntries({"A/x.rcp", "B/y.rcp", "z.rcp"});
    makeBox();

    struct Case
    {
        int startId; // 0: nothing selected
        bool next;
        juce::String expected;
    };
    // Items x, y and z have IDs 1, 2 and 3. Next from nothing selected gives the first item and
    // from 3 wraps to x; previous from nothing selected gives the last item and from 1 wraps to z.
    const Case cases[] = {
        {0, true, "x"},  {1, true, "y"},  {2, true, "z"},  {3, true, "x"},
        {0, false, "z"}, {1, false, "z"}, {3, false, "y"}, {2, false, "x"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.startId) + (c.next ? " next" : " previous"));
        // Set without a notification, so placing the start loads nothing.
        box->setSelectedId(c.startId, juce::dontSendNotification);
        c.next ? box->nextPreset() : box->previousPreset();
        deliverMessages();
        EXPECT_EQ(box->getText(), c.expected);
        EXPECT_EQ(presetName(), c.expected) << "the step loads the preset";
    }
}

TEST_F(PresetBoxTest, WithOnePresetPreviousAndNextKeepItWithoutReloading)
{
    makeEntries({"only.rcp"});
    makeBox();
    select("only");
    // Moved after the load, so a reload would bring back the preset's value and the check below
    // would see it.
    changeParameterInTree(ParameterIds::dryMix, 10.0);

    box->nextPreset();
    box->previousPreset();
    deliverMessages();

    EXPECT_EQ(box->getText(), "only");
    // The change survived both steps, so neither step reloaded the only preset.
    EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 10.0f);
}

TEST_F(PresetBoxTest, WithNoPresetsNextDoesNothingAndPreviousClearsTheName)
{
    // On the second pass the folder is deleted outright, and the box must cope with it being gone
    // as well as empty.
    for (const bool folderExists : {true, false})
    {
        SCOPED_TRACE(folderExists ? "empty folder" : "missing folder");
        if (!folderExists)
            presetFolder().deleteRecursively();
        // The name's file does not exist, so the box has no item for it.
        setPresetProperties("Gone", false);
        makeBox();
        EXPECT_EQ(box->getNumItems(), 0);
        // With no items, the box still shows the name the state holds.
        EXPECT_EQ(box->getText(), "Gone");

        box->nextPreset();
        EXPECT_EQ(box->getText(), "Gone");
        box->previousPreset();
        deliverMessages();
        // Previous clears only the shown text; the state keeps its name.
        EXPECT_EQ(box->getText(), "");
        EXPECT_EQ(presetName(), "Gone");
    }
}

TEST_F(PresetBoxTest, AMissingPresetFileIsAskedForAndAFolderIsNotRead)
{
    makeEntries({"a.rcp", "b.rcp", "Bank.rcp/"});
    makeBox();
    // Deleted after the listing, so the menu still offers b while its file is gone.
    presetFolder().getChildFile("b.rcp").deleteFile();
    select("a");

    // Choosing the folder item opens no dialog and loads nothing, and the selection returns to a
    // at index 0.
    select("Bank");
    EXPECT_TRUE(chooser->questions.empty());
    EXPECT_EQ(presetName(), "a");
    EXPECT_EQ(box->getText(), "a") << "the box shows the preset that is current, not the folder";
    EXPECT_EQ(box->getSelectedItemIndex(), 0);

    // The mark makes the expected text "a*" below.
    changeParameterInTree(ParameterIds::drive, 0.5);
    select("b");
    // The stub records the one dialog asked for the missing file: its title, start folder and file
    // pattern.
    ASSERT_EQ(chooser->questions.size(), 1u);
    EXPECT_EQ(chooser->questions[0].title, "Choose preset...");
    EXPECT_EQ(chooser->questions[0].start, presetFolder());
    EXPECT_EQ(chooser->questions[0].pattern, "*.rcp");
    EXPECT_EQ(presetName(), "a") << "a cancelled dialog loads nothing";
    EXPECT_EQ(box->getText(), "a*") << "the box shows the preset that is current, not the missing file";

    // An answer set on the stub makes the dialog's choice a file outside the preset folder, whose
    // stored name is Other.
    chooser->answer = writeFile(home.path().getChildFile("Other.rcp"), presetBytes("Other"));
    select("a");
    select("b");
    EXPECT_EQ(presetName(), "Other");
}

TEST_F(PresetBoxTest, BytesThatAreNoStateChangeNothing)
{
    // A single zero byte, which decodes to no state.
    writeFile(presetFolder().getChildFile("junk.rcp"), juce::MemoryBlock(1, true));
    makeEntries({"a.rcp"});
    makeBox();
    select("a");
    const auto before = stateBytes();

    select("junk");

    // The full state bytes are unchanged, so the failed load touched neither the parameters nor
    // the name.
    EXPECT_EQ(stateBytes(), before);
}

TEST_F(PresetBoxTest, OnlyARegularFileIsListedAndRead)
{
    const auto fifo = [](const juce::File& at)
    { return mkfifo(at.getFullPathName().toRawUTF8(), 0644) == 0; };
    // A sibling of the preset folder, so it survives the folder being deleted for each case.
    const auto linked = presetFolder().getSiblingFile("Linked target.rcp");
    writeFile(linked, presetBytes("Linked"));
    const struct
    {
        const char* name;
        std::function<bool(const juce::File&)> make;
        bool listed;
        const char* loaded; // the preset name after choosing it
    } cases[] = {
        {"Zero.rcp",
         [](const juce::File& at) { return juce::File("/dev/zero").createSymbolicLink(at, true); }, false,
         "Before"},
        {"Fifo.rcp", fifo, false, "Before"},
        {"Linked.rcp", [&](const juce::File& at) { return linked.createSymbolicLink(at, true); }, true,
         "Linked"},
        {"Huge.rcp",
         [](const juce::File& at) {
             // One byte over StateBytesCheck::maxBytes: listed as a regular file but refused when
             // loaded.
             return at.replaceWithText(juce::String::repeatedString("x", (int)StateBytesCheck::maxBytes + 1));
         },
         true, "Before"},
        // Costs no disk; read whole, it would not fit in the child's address space.
        {"Sparse gigabyte.rcp",
         [](const juce::File& at)
         { return at.create().wasOk() && truncate(at.getFullPathName().toRawUTF8(), 1LL << 30) == 0; },
         true, "Before"},
    };
    ChildBounds bounds;
    // Extra address space for the child to work in, but far less than the 1 GiB a whole read of
    // the sparse file would need.
    bounds.extraAddressSpaceBytes = 256LL << 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        presetFolder().deleteRecursively();
        // Gives an item to choose, so that a file left out of the menu can still be reached
        // through the missing-file dialog.
        makeEntries({"Gone.rcp"});
        const auto file = presetFolder().getChildFile(c.name);
        // Uses truncate to make the sparse case one gigabyte long without writing any data.
        ASSERT_TRUE(c.make(file));
        setPresetProperties("Before", false);

        EXPECT_TRUE(runInBoundedChild(bounds,
                                      [&]
                                      {
                                          makeBox();
                                          // Whether the manager listed the file, which must match
                                          // the case.
                                          const auto shown = manager().presetFiles.contains(file);
                                          EXPECT_EQ(shown, c.listed);
                                          ReadBytesCounter reading;
                                          if (shown)
                                              select(file.getFileNameWithoutExtension());
                                          else
                                          {
                                              // Chosen in the dialog in place of a preset gone since.
                                              presetFolder().getChildFile("Gone.rcp").deleteFile();
                                              // The file is given as the dialog's answer, the one
                                              // way to load a file the menu does not show.
                                              chooser->answer = file;
                                              select("Gone");
                                          }
                                          EXPECT_EQ(presetName(), c.loaded);
                                          // Whatever the case, the load reads at most maxBytes + 1
                                          // bytes, just enough to detect a file that is too long.
                                          EXPECT_LE(reading.bytesRead(),
                                                    (long long)StateBytesCheck::maxBytes + 1);
                                      }));
    }

    // Listed as a file, a FIFO by the time it is chosen.
    presetFolder().deleteRecursively();
    makeEntries({"a.rcp", "Swapped.rcp"});
    setPresetProperties("Before", false);
    EXPECT_TRUE(runInBoundedChild({},
                                  [&]
                                  {
                                      makeBox();
                                      const auto swapped = presetFolder().getChildFile("Swapped.rcp");
                                      // Swapped after the listing, inside the child, so the load
                                      // meets a FIFO where the listing saw a file.
                                      ASSERT_TRUE(swapped.deleteFile() && fifo(swapped));
                                      select("Swapped");
                                      // The load is refused without blocking, and the name stays
                                      // as it was.
                                      EXPECT_EQ(presetName(), "Before");
                                  }));
}

TEST_F(PresetBoxTest, APresetSwappedWithAFifoAfterListingNeverBlocksTheLoad)
{
    makeEntries({"Raced.rcp"});
    const auto raced = presetFolder().getChildFile("Raced.rcp");
    const auto fifo = home.path().getChildFile("fifo");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0644), 0);

    // A load that blocks is stopped in the child, and fails the test.
    ChildBounds bounds;
    bounds.time = std::chrono::seconds(10);
    EXPECT_TRUE(runInBoundedChild(bounds,
                                  [&]
                                  {
                                      makeBox();
                                      // The two names trade places atomically, again and again, while the
                                      // preset is loaded.
                                      std::atomic<bool> done{false};
                                      std::thread swapper(
                                          [&]
                                          {
                                              while (!done)
                                                  renameat2(AT_FDCWD, raced.getFullPathName().toRawUTF8(),
                                                            AT_FDCWD, fifo.getFullPathName().toRawUTF8(),
                                                            RENAME_EXCHANGE);
                                          });

                                      int loaded = 0, refused = 0;
                                      // Each round reloads while the names keep swapping, so some
                                      // loads meet the file and some meet the FIFO.
                                      for (int i = 0; i < 5000; ++i)
                                      {
                                          // The name and selection are reset each round, so select
                                          // sees a new choice and a refused load shows as the name
                                          // staying "Before".
                                          setPresetProperties("Before", false);
                                          box->setSelectedId(0, juce::dontSendNotification);
                                          select("Raced");
                                          presetName() == "Raced" ? ++loaded : ++refused;
                                      }
                                      done = true;
                                      swapper.join();
                                      EXPECT_GT(loaded, 0);
                                      EXPECT_GT(refused, 0);
                                  }));
}

TEST_F(PresetBoxTest, TheMarkIsShownAloneWhenNoItemCarriesTheCurrentName)
{
    const struct
    {
        const char* what;
        bool loadedByTheBox;
    } cases[] = {
        {"named by the state, its file deleted before the box was made", false},
        {"loaded by the box, then its file deleted", true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        presetFolder().deleteRecursively();
        makeEntries({"a.rcp", "Gone.rcp"});
        // The box is rebuilt after the files are remade, so its listing matches this case's
        // folder.
        box.reset();
        if (c.loadedByTheBox)
        {
            makeBox();
            select("Gone");
            presetFolder().getChildFile("Gone.rcp").deleteFile();
            changeParameterInTree(ParameterIds::drive, 0.5);
            box->refreshMenu();
        }
        else
        {
            presetFolder().getChildFile("Gone.rcp").deleteFile();
            setPresetProperties("Gone", true);
            makeBox();
        }

        EXPECT_EQ(modifiedFlag(), juce::var(true));
        // No item carries the missing name, so the box shows only the mark, with nothing selected.
        EXPECT_EQ(box->getText(), "*");
        EXPECT_EQ(box->getSelectedItemIndex(), -1);
    }
}

TEST_F(PresetBoxTest, AfterARefusedFileDeleteRemovesTheCurrentPresetNotItsNamesake)
{
    // Sub-folders come first: Bank[Crunch#1] Crunch#2 Junk#3.
    makeEntries({"Crunch.rcp", "Bank/Crunch.rcp"});
    // Written with writeFile's default content, which the load later refuses.
    writeFile(presetFolder().getChildFile("Junk.rcp"));
    makeBox();
    // ID 2 is the top-level Crunch; ID 1 is Bank/Crunch.
    box->setSelectedId(2, juce::sendNotificationSync);
    ASSERT_EQ(presetName(), "Crunch");

    select("Junk");
    // After the refused load, index 1, the top-level Crunch that is still current, stays selected,
    // and a refresh keeps it.
    EXPECT_EQ(box->getSelectedItemIndex(), 1);
    EXPECT_EQ(box->getText(), "Crunch");
    box->refreshMenu();
    EXPECT_EQ(box->getSelectedItemIndex(), 1);

    // Removes the file at the selected index, not the first file named Crunch, so Bank/Crunch
    // stays.
    box->deletePreset();
    EXPECT_FALSE(presetFolder().getChildFile("Crunch.rcp").exists());
    EXPECT_EQ(listedFiles(), (juce::StringArray{"Bank/Crunch.rcp", "Junk.rcp"}));
}

TEST_F(PresetBoxTest, DeleteRemovesTheSelectedPresetOnly)
{
    makeEntries({"a.rcp", "b.rcp", "Locked/c.rcp"});
    makeBox();

    // With nothing selected, delete removes nothing.
    box->deletePreset();
    EXPECT_EQ(listedFiles(), (juce::StringArray{"Locked/c.rcp", "a.rcp", "b.rcp"}))
        << "nothing selected, nothing deleted";

    select("a");
    // The mark is set so the check below shows that the delete clears it.
    setPresetProperties("a", true);
    box->deletePreset();

    EXPECT_FALSE(presetFolder().getChildFile("a.rcp").exists());
    EXPECT_TRUE(presetFolder().getChildFile("b.rcp").existsAsFile());
    // After the delete, the IDs are renumbered from 1.
    EXPECT_EQ(describe(*box->getRootMenu()), "Locked[c#1] b#2");
    EXPECT_EQ(presetName(), "");
    EXPECT_EQ(modifiedFlag(), juce::var(false));
    EXPECT_EQ(box->getSelectedItemIndex(), -1);
    EXPECT_EQ(box->getText(), "");

    // A file the user may not remove stays, and stays listed; the current preset is cleared all the same.
    EXPECT_TRUE(runInBoundedChild(asUserWithHome(home.path()),
                                  [&]
                                  {
                                      const auto locked = presetFolder().getChildFile("Locked");
                                      // A read-only folder stops its entries from being removed by
                                      // a process that is bound by file permissions.
                                      ASSERT_TRUE(locked.setReadOnly(true, false));
                                      select("c");
                                      setPresetProperties("c", true);
                                      box->deletePreset();
                                      // Made writable again so the fixture can remove the folder
                                      // afterwards.
                                      locked.setReadOnly(false, false);

                                      EXPECT_TRUE(locked.getChildFile("c.rcp").existsAsFile());
                                      EXPECT_EQ(describe(*box->getRootMenu()), "Locked[c#1] b#2");
                                      EXPECT_EQ(presetName(), "");
                                      EXPECT_EQ(modifiedFlag(), juce::var(false));
                                      EXPECT_EQ(box->getSelectedItemIndex(), -1);
                                  }));
}

TEST_F(PresetBoxTest, SaveListsAndSelectsTheNewPresetAndACancelChangesNothing)
{
    makeEntries({"a.rcp"});
    makeBox();
    select("a");
    changeParameterInTree(ParameterIds::dryMix, 42.0);

    // An empty File is taken as a cancelled dialog.
    chooser->answer = juce::File();
    box->savePreset();
    deliverMessages();
    EXPECT_EQ(describe(*box->getRootMenu()), "a#1");
    EXPECT_EQ(presetName(), "a");
    EXPECT_EQ(modifiedFlag(), juce::var(true));
    EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 42.0f);

    // Saved into the preset folder, so the new file joins the menu after a as ID 2.
    chooser->answer = presetFolder().getChildFile("Fresh.rcp");
    box->savePreset();
    EXPECT_EQ(describe(*box->getRootMenu()), "a#1 Fresh#2");
    EXPECT_EQ(box->getText(), "Fresh");
    EXPECT_EQ(box->getSelectedItemIndex(), 1);

    deliverMessages(); // nothing is loaded after the save
    EXPECT_EQ(presetName(), "Fresh");
    EXPECT_EQ(modifiedFlag(), juce::var(false));
    // The save stored the live values and reloaded nothing, so dryMix keeps 42.
    EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 42.0f);
}

TEST_F(PresetBoxTest, ASaveSelectsTheFileJustWrittenAndLoadsNoNamesake)
{
    // Sub-folders come first, so Bank/Crunch is the first item named "Crunch".
    writeFile(presetFolder().getChildFile("Bank/Crunch.rcp"),
              presetBytes("Crunch", {{ParameterIds::dryMix, 10.0}}));
    const auto elsewhere = home.path().getChildFile("Elsewhere");
    elsewhere.createDirectory();
    makeBox();

    const struct
    {
        const char* what;
        juce::File target;
        int selectedIndex;
    } cases[] = {{"top level", presetFolder().getChildFile("Crunch.rcp"), 1},
                 {"outside the menu", elsewhere.getChildFile("Crunch.rcp"), -1}};
    // The top-level target is listed after Bank[Crunch], so it sits at index 1. A target outside
    // the menu leaves nothing selected, yet the text and the name still read Crunch.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        changeParameterInTree(ParameterIds::dryMix, 42.0);
        chooser->answer = c.target;
        box->savePreset();
        deliverMessages();

        // The live value is still the saved 42, not the 10 that a load of Bank/Crunch would have
        // brought.
        EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 42.0f);
        EXPECT_DOUBLE_EQ(
            (double)decode(bytesOf(c.target)).getChildWithProperty("id", ParameterIds::dryMix)["value"],
            42.0);
        EXPECT_EQ(box->getSelectedItemIndex(), c.selectedIndex);
        EXPECT_EQ(box->getText(), "Crunch");
        EXPECT_EQ(presetName(), "Crunch");
    }

    // Nothing selected, so choosing the namesake loads it.
    box->setSelectedId(box->getItemId(0), juce::sendNotificationSync);
    // 10 is Bank/Crunch's stored value, so the namesake really was loaded this time.
    EXPECT_FLOAT_EQ(parameter(ParameterIds::dryMix), 10.0f);
}

TEST_F(PresetBoxTest, ASavedPresetHoldsAValueNotYetInTheTreeAndNoMark)
{
    makeEntries({"Crunch.rcp"});
    makeBox();

    // As host automation does: the parameter moves, the tree hears of it at the next flush.
    const auto automate = [this](float value)
    {
        auto* dryMix = processor->apvts->getParameter(ParameterIds::dryMix);
        dryMix->setValueNotifyingHost(dryMix->convertTo0to1(value));
    };
    // Moves the parameter once the save has cleared the mark, just before it takes the state.
    struct AutomationDuringSave : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override
        {
            // std::exchange empties move before calling it, so the move runs at most once, even if
            // it causes the listener to fire again.
            if (move && property.toString() == "Preset_Has_Been_Modified" && !(bool)tree[property])
                std::exchange(move, nullptr)();
        }
        std::function<void()> move;
    } duringSave;
    state().addListener(&duringSave);

    const auto file = presetFolder().getChildFile("Crunch.rcp");
    for (const bool whileSaving : {false, true})
    {
        SCOPED_TRACE(whileSaving ? "automation while the state is taken" : "automation before the save");
        select("Crunch");
        // Two different drive values, so each pass makes a change that sets the mark.
        changeParameterInTree(ParameterIds::drive, whileSaving ? 0.5 : 0.4); // marked, so the save clears it
        const float value = whileSaving ? 43.0f : 42.0f;
        if (whileSaving)
            duringSave.move = [&] { automate(value); };
        else
            automate(value);
        chooser->answer = file;
        box->savePreset();

        const auto saved = decode(bytesOf(file));
        EXPECT_EQ(saved["Preset_Has_Been_Modified"], juce::var(false));
        // The file holds the automated value even though only the parameter had it, not the tree.
        EXPECT_DOUBLE_EQ((double)saved.getChildWithProperty("id", ParameterIds::dryMix)["value"], value);
        EXPECT_EQ(modifiedFlag(), juce::var(false));
        box->refreshMenu();
        EXPECT_EQ(box->getText(), "Crunch");
    }
    state().removeListener(&duringSave);

    // A save that fails keeps the mark of the change it could not store.
    automate(30.0f);
    // The folder "missing" does not exist, so the write fails and the state keeps its mark.
    chooser->answer = home.path().getChildFile("missing/Other.rcp");
    box->savePreset();
    EXPECT_EQ(presetName(), "Crunch");
    EXPECT_EQ(modifiedFlag(), juce::var(true));
}

TEST_F(PresetBoxTest, ATypedNameGetsTheExtensionAndTheOverwriteQuestionIsAboutIt)
{
    makeEntries({"Old.rcp", "Bank.rcp/"});
    const auto old = presetFolder().getChildFile("Old.rcp");
    makeBox();

    const struct
    {
        const char* typed;
        bool overwrite;
        const char* written; // nullptr: nothing written
        const char* asked;   // nullptr: no question
    } cases[] = {
        {"My Tone", true, "My Tone.rcp", nullptr}, {"Loud.RCP", true, "Loud.RCP", nullptr},
        {"Old", false, nullptr, "Old.rcp"},        {"Old", true, "Old.rcp", "Old.rcp"},
        {"Bank", true, nullptr, nullptr},
    };
    // Raised before each case, so a write always stores a value that differs from what the file
    // held before.
    double dryMix = 40.0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.typed) + (c.overwrite ? " replacing" : " keeping"));
        chooser->overwriteQuestions.clear();
        // The stub's answer to whether the existing file may be replaced.
        chooser->overwriteAnswer = c.overwrite;
        chooser->answer = presetFolder().getChildFile(c.typed);
        changeParameterInTree(ParameterIds::dryMix, ++dryMix);
        const auto oldBytes = bytesOf(old);
        box->savePreset();

        // Only "Old" names an existing file. "Bank" becomes Bank.rcp, which is a folder, so
        // nothing is asked and nothing is written.
        if (c.asked != nullptr)
            EXPECT_EQ(chooser->overwriteQuestions,
                      juce::Array<juce::File>{presetFolder().getChildFile(c.asked)});
        else
            EXPECT_TRUE(chooser->overwriteQuestions.isEmpty());

        // A save that writes nothing leaves Old.rcp as it was and the mark still set.
        if (c.written == nullptr)
        {
            EXPECT_EQ(bytesOf(old), oldBytes);
            EXPECT_EQ(modifiedFlag(), juce::var(true));
            continue;
        }
        const auto file = presetFolder().getChildFile(c.written);
        // The file holds exactly the current state bytes.
        EXPECT_EQ(bytesOf(file), stateBytes());
        // The saved file is both listed and the selected item.
        EXPECT_EQ(manager().presetFiles[box->getSelectedItemIndex()], file) << "listed and selected";
        EXPECT_EQ(box->getText(), file.getFileNameWithoutExtension());
    }
    // "My Tone" was saved as "My Tone.rcp"; no file was made without the extension.
    EXPECT_FALSE(presetFolder().getChildFile("My Tone").exists());
}

TEST_F(PresetBoxTest, ARestoreOnAnotherThreadRebindsTheValuesOnTheMessageThread)
{
    makeEntries({"a.rcp", "Host.rcp"});
    makeBox();
    select("a");

    // Counts the value changes and records any that arrive off the message thread.
    struct ThreadCheck : juce::Value::Listener
    {
        void valueChanged(juce::Value&) override
        {
            ++changes;
            if (!juce::MessageManager::existsAndIsCurrentThread())
                ++changesOffTheMessageThread;
        }
        std::atomic<int> changes{0}, changesOffTheMessageThread{0};
    } check;
    box->currentPresetValue.addListener(&check);
    box->presetModifiedValue.addListener(&check);

    auto restored = decode(presetBytes("Host"));
    restored.setProperty("Preset_Has_Been_Modified", true, nullptr);
    const auto bytes = encode(restored);
    std::atomic<bool> done{false};
    // The host restores the state on a thread of its own while the message thread keeps running.
    std::thread host(
        [&]
        {
            processor->setStateInformation(bytes.getData(), (int)bytes.getSize());
            done = true;
        });
    // The message thread keeps pumping while it waits, so anything the restore posts is delivered
    // as it would be in a host.
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    host.join();
    deliverMessages();

    EXPECT_GT(check.changes.load(), 0);
    // Every change to the bound values happened on the message thread.
    EXPECT_EQ(check.changesOffTheMessageThread.load(), 0);
    EXPECT_EQ(box->currentPresetValue.toString(), "Host");
    EXPECT_EQ(box->presetModifiedValue.getValue(), juce::var(true));
    box->refreshMenu();
    EXPECT_EQ(box->getText(), "Host*");
    box->currentPresetValue.removeListener(&check);
    box->presetModifiedValue.removeListener(&check);
}

TEST_F(PresetBoxTest, AHostRestoreRebindsTheNameAndTheMark)
{
    makeEntries({"a.rcp", "Host.rcp"});
    makeBox();
    select("a");

    auto restored = decode(presetBytes("Host"));
    restored.setProperty("Preset_Has_Been_Modified", true, nullptr);
    const auto bytes = encode(restored);
    // A restore on the message thread itself: the values are rebound at once, with no pump needed.
    processor->setStateInformation(bytes.getData(), (int)bytes.getSize());

    EXPECT_EQ(box->currentPresetValue.toString(), "Host");
    EXPECT_EQ(box->presetModifiedValue.getValue(), juce::var(true));
    box->refreshMenu();
    EXPECT_EQ(box->getText(), "Host*");

    // The restored name "Host*" matches no item, so next starts from the first item, a.
    box->nextPreset();
    deliverMessages();
    EXPECT_EQ(presetName(), "a");
}
} // namespace
