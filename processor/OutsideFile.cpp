#include "processor/OutsideFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct Descriptor
{
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd;
};

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= (std::size_t)n;
    }
    return true;
}
} // namespace

namespace OutsideFile
{
std::optional<juce::MemoryBlock> read(const juce::File& file, std::size_t maxBytes)
{
    // What is plainly not a regular file is not opened at all: opening a FIFO wakes its writer.
    const auto path = file.getFullPathName();
    struct stat named = {};
    if (::stat(path.toRawUTF8(), &named) != 0 || !S_ISREG(named.st_mode))
        return {};

    // Without O_NONBLOCK a FIFO swapped in since would block the open; what was opened is checked
    // again, and a file replaced by a rename meanwhile is simply the new file.
    const Descriptor in(::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (in.fd < 0)
        return {};

    struct stat opened = {};
    if (::fstat(in.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || (std::size_t)opened.st_size > maxBytes)
        return {};

    // One byte more than allowed tells a file that grew since the check.
    juce::MemoryBlock bytes(maxBytes + 1);
    std::size_t size = 0;
    while (size < bytes.getSize())
    {
        const auto n = ::read(in.fd, static_cast<char*>(bytes.getData()) + size, bytes.getSize() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {};
        if (n == 0)
            break;
        size += (std::size_t)n;
    }
    if (size > maxBytes)
        return {};
    bytes.setSize(size);
    return bytes;
}

// Hidden and not ending in any extension we list, so a save cut short leaves nothing listed;
// short, so it fits beside a target whose name takes nearly all a file name may hold.
juce::String temporaryName(std::uint64_t drawn)
{
    return "." + juce::String::toHexString((juce::int64)drawn).paddedLeft('0', 16) + ".saving";
}

bool replace(const juce::File& file, const void* data, std::size_t size)
{
    std::random_device device;
    std::mt19937_64 names((std::uint64_t)device() << 32 ^ device());
    return replace(file, data, size, [&names] { return names(); });
}

bool replace(const juce::File& file, const void* data, std::size_t size,
             const std::function<std::uint64_t()>& nextName)
{
    const auto folder = file.getParentDirectory();
    if (file == juce::File() || file.isDirectory())
        return false;

    // A name taken, by a save running beside this one or by a file planted there, is left alone.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto temporary = folder.getChildFile(temporaryName(nextName()));
        const auto path = temporary.getFullPathName();
        const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return false;

        bool written;
        {
            const Descriptor out(fd);
            written = writeAll(out.fd, static_cast<const char*>(data), size) && ::fsync(out.fd) == 0;
        }
        // rename replaces the name itself: a link at the target is replaced, not followed.
        if (written && ::rename(path.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
            return true;

        ::unlink(path.toRawUTF8());
        return false;
    }
    return false;
}
} // namespace OutsideFile
