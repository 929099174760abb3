// The one door for small files from outside: a read takes a regular file within its cap and
// nothing else, never blocks and never reads past the cap; a replace writes only through a
// temporary file that it created itself.

#include "PresetChildProcess.h"
#include "PresetScopedHome.h"
#include "processor/OutsideFile.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace
{
// Fixture that gives each test its own temporary home folder, plus helpers that create files in it
// and inspect it afterwards.
class OutsideFileTest : public ::testing::Test
{
  protected:
    // Only resolves a name inside the temporary home; nothing is created on disk.
    juce::File at(const juce::String& name) const { return home.path().getChildFile(name); }

    static juce::MemoryBlock bytes(const juce::String& text)
    {
        // Takes the UTF-8 bytes without a terminating null, so "twelve bytes" gives a 12-byte
        // block.
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    static juce::File write(const juce::File& file, const juce::MemoryBlock& content)
    {
        // A failed write is reported through EXPECT, so the test goes on. The file is returned so
        // that a case can write and name it in one expression.
        EXPECT_TRUE(file.replaceWithData(content.getData(), content.getSize()));
        return file;
    }

    static juce::MemoryBlock bytesOf(const juce::File& file)
    {
        juce::MemoryBlock content;
        // The load's result is ignored, so a file that cannot be read gives an empty block and the
        // comparison that follows fails.
        file.loadFileAsData(content);
        return content;
    }

    static bool makeFifo(const juce::File& file)
    {
        // True only when the FIFO was made; a name that already exists makes mkfifo fail.
        return mkfifo(file.getFullPathName().toRawUTF8(), 0644) == 0;
    }

    juce::StringArray namesInHome() const
    {
        juce::StringArray names;
        // Lists the direct entries only, files and folders alike, so a leftover temporary file in
        // the home shows up.
        for (const auto& entry :
             juce::RangedDirectoryIterator(home.path(), false, "*", juce::File::findFilesAndDirectories))
            names.add(entry.getFile().getFileName());
        // Sorted case-sensitively, so two listings taken at different times compare equal when
        // they hold the same names.
        names.sort(false);
        return names;
    }

    // Owned by the fixture, so each test starts in a fresh home.
    ScopedTemporaryHome home;
};

TEST_F(OutsideFileTest, AReadTakesARegularFileWithinTheCapAndRefusesTheRestReadingNoFurther)
{
    // With a cap of 16, "twelve bytes" (12) is under it, the "full" file is exactly 16 bytes and
    // the "over" file is 17.
    constexpr std::size_t cap = 16;
    const auto small = bytes("twelve bytes");
    const auto full = bytes(juce::String::repeatedString("c", (int)cap));
    const struct
    {
        const char* what;
        std::function<juce::File()> make;
        // An empty optional means the read must refuse; otherwise it must return exactly these
        // bytes.
        std::optional<juce::MemoryBlock> taken;
    } cases[] = {
        {"regular file", [&] { return write(at("small"), small); }, small},
        {"as long as the cap", [&] { return write(at("full"), full); }, full},
        {"one byte over the cap",
         [&] { return write(at("over"), bytes(juce::String::repeatedString("o", (int)cap + 1))); },
         {}},
        {"link to a regular file",
         [&]
         {
             // The link points at "small", which the first case writes, so this case relies on
             // running after it.
             at("small").createSymbolicLink(at("link"), true);
             return at("link");
         },
         small},
        // Regular, of size 0 by its type, and longer than the cap when read.
        {"longer than its size says", [] { return juce::File("/proc/self/maps"); }, {}},
        {"FIFO",
         [&]
         {
             makeFifo(at("fifo"));
             return at("fifo");
         },
         {}},
        {"device", [] { return juce::File("/dev/zero"); }, {}},
        {"folder", [&] { return home.path(); }, {}},
        {"missing", [&] { return at("missing"); }, {}},
        {"dangling link",
         [&]
         {
             // Its target "missing" is never created, so the link leads nowhere.
             at("missing").createSymbolicLink(at("dangling"), true);
             return at("dangling");
         },
         {}},
    };

    // In a child process: a read that blocks is stopped there.
    EXPECT_TRUE(runInBoundedChild({},
                                  [&]
                                  {
                                      // Each file is made inside the child, so a FIFO or device is
                                      // first touched there.
                                      for (const auto& c : cases)
                                      {
                                          SCOPED_TRACE(c.what);
                                          const auto file = c.make();
                                          ReadBytesCounter reading;
                                          const auto taken = OutsideFile::read(file, cap);
                                          // Cap + 1 is the most a read may take: one byte past the
                                          // cap is enough to tell that a file such as the 17-byte
                                          // "over" is too long, without reading on.
                                          EXPECT_LE(reading.bytesRead(), (long long)cap + 1);
                                          EXPECT_EQ(taken, c.taken);
                                      }
                                  }));
}

TEST_F(OutsideFileTest, AFileSwappedWithAFifoWhileItIsReadIsReadWholeOrRefusedAndNeverBlocks)
{
    const auto content = bytes("a whole file");
    const auto file = write(at("swapped"), content);
    const auto fifo = at("fifo");
    // The swap below only races if the FIFO exists, so the test stops here without one.
    ASSERT_TRUE(makeFifo(fifo));

    ChildBounds bounds; // a read that blocks is stopped there
    bounds.time = std::chrono::seconds(10);
    EXPECT_TRUE(
        runInBoundedChild(bounds,
                          [&]
                          {
                              // The names trade places atomically, again and again, while it is read.
                              std::atomic<bool> done{false};
                              // renameat2 with RENAME_EXCHANGE swaps the two names in one step, so
                              // the path always names either the regular file or the FIFO, never
                              // nothing.
                              std::thread swapper(
                                  [&]
                                  {
                                      while (!done)
                                          renameat2(AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD,
                                                    fifo.getFullPathName().toRawUTF8(), RENAME_EXCHANGE);
                                  });

                              int whole = 0, refused = 0;
                              // 200000 reads give the swap many chances to land mid-read; the loop
                              // stops at the first failure so one fault does not repeat in the
                              // log.
                              for (int i = 0; i < 200000 && !::testing::Test::HasFailure(); ++i)
                              {
                                  const auto taken = OutsideFile::read(file, 64);
                                  taken ? ++whole : ++refused;
                                  // The streamed message is evaluated only when the check fails,
                                  // which needs a value to be present, so the dereference never
                                  // meets an empty optional.
                                  EXPECT_TRUE(!taken || *taken == content) << taken->getSize() << " bytes";
                              }
                              // The flag is set before the join so that the swapper's loop ends.
                              done = true;
                              swapper.join();
                              // Both outcomes must occur, which shows the swap really did
                              // interleave with the reads.
                              EXPECT_GT(whole, 0);
                              EXPECT_GT(refused, 0);
                          }));
}

TEST_F(OutsideFileTest, AReplaceWritesOnlyThroughATemporaryFileOfItsOwn)
{
    const auto target = write(at("target"), bytes("old content, longer than the new"));
    // Planted under the name the first draw produces, so replace must not reuse or overwrite it.
    const auto theirs = write(at(OutsideFile::temporaryName(1)), bytes("someone else's"));
    // The second draw's name is a link to a file that does not exist yet; writing through the link
    // would create "elsewhere".
    ASSERT_TRUE(at("elsewhere").createSymbolicLink(at(OutsideFile::temporaryName(2)), true));
    // Snapshot of the home with the planted names, to show later that replace left nothing of its
    // own behind.
    const auto planted = namesInHome();

    // The names it tries: first someone else's file, then a link, then a free one.
    std::uint64_t drawn = 0;
    const auto content = bytes("new");
    // The draw returns 1, 2, 3 in turn: the first two names are taken, so the third is used and
    // drawn ends at 3.
    EXPECT_TRUE(OutsideFile::replace(target, content.getData(), content.getSize(), [&] { return ++drawn; }));
    EXPECT_EQ(drawn, 3u);
    EXPECT_EQ(bytesOf(target), content);
    EXPECT_EQ(bytesOf(theirs), bytes("someone else's"));
    EXPECT_FALSE(at("elsewhere").exists()) << "nothing is written through the link";
    EXPECT_EQ(namesInHome(), planted) << "the temporary file is gone";

    // Every name it tries is taken: nothing changes.
    EXPECT_FALSE(OutsideFile::replace(target, "other", 5, [] { return 1; }));
    // With a draw that always returns 1, every attempt meets the planted file, so replace returns
    // false and the target keeps the content of the first replace.
    EXPECT_EQ(bytesOf(target), content);
    EXPECT_EQ(bytesOf(theirs), bytes("someone else's"));
    EXPECT_EQ(namesInHome(), planted);
}
} // namespace
