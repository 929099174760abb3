#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

/** The one door for small files that come from outside (presets, settings): reading them
    bounded, and replacing them whole.

    A read opens only what names a regular file, without blocking and without taking a terminal,
    then checks on the opened descriptor that it is a regular file within the cap, and reads at
    most the cap and one byte.
    A FIFO, a device, a folder or a file too large is refused without waiting or holding it whole;
    a file replaced by an atomic rename meanwhile is simply the new file.

    A replace writes to a temporary file that this write alone created (exclusively, so a link or
    file planted at its name is never written through), then renames it over the target in one
    step. On any failure the target is as it was and the temporary file is gone; the target, if
    it was a link, is replaced by the file, never written through. */
namespace OutsideFile
{
/** The file's bytes when it is a regular file (links followed) of at most maxBytes. */
std::optional<juce::MemoryBlock> read(const juce::File& file, std::size_t maxBytes);

/** Replaces the file with exactly these bytes; false, with the file untouched, on failure. */
bool replace(const juce::File& file, const void* data, std::size_t size);

/** The same, with the temporary file's names drawn from nextName rather than at random, so
    that a test can plant files at the names it tries. */
bool replace(const juce::File& file, const void* data, std::size_t size,
             const std::function<std::uint64_t()>& nextName);

/** The name of the temporary file beside the target, for a number drawn. */
juce::String temporaryName(std::uint64_t drawn);

inline bool replace(const juce::File& file, const juce::MemoryBlock& bytes)
{
    return replace(file, bytes.getData(), bytes.getSize());
}
} // namespace OutsideFile
