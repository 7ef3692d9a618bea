// Counts heap calls made by one thread while a scope is armed. The program
// replaces the global operator new/delete family (and, outside sanitizer
// builds, glibc's malloc family, which JUCE's HeapBlock uses) with versions
// that count and forward.
#pragma once

#include <cstddef>

namespace alloc
{
struct Counts
{
    long allocations = 0;
    long deallocations = 0;
    std::size_t bytes = 0;
    std::size_t firstSize = 0; // size of the first allocation seen, for the failure message
};

// True when this build also counts malloc, calloc, realloc and free.
[[nodiscard]] bool countsMalloc() noexcept;

// Arms the counter for the calling thread only: allocations made by other
// threads meanwhile are not the audio path's.
class Armed
{
public:
    Armed() noexcept;
    ~Armed();

    Armed (const Armed&) = delete;
    Armed& operator= (const Armed&) = delete;

    // What was counted since construction; stops counting.
    Counts stop() noexcept;
};
} // namespace alloc
