// The replaced allocation functions. Every call counts when the calling
// thread is armed and then forwards to glibc's allocator, so memory from
// either side can be freed by the other.
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // GCC defines these macros under AddressSanitizer and ThreadSanitizer, which bring their own
    // malloc family. That family stays in place there, and only operator new and delete are
    // counted.
    #define VELMORA_COUNT_MALLOC 0
#else
    #define VELMORA_COUNT_MALLOC 1
#endif

#if VELMORA_COUNT_MALLOC
extern "C"
{
    // These glibc entry points bypass the malloc family replaced below. Forwarding to plain malloc
    // from inside the replacement would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
}
#endif

namespace
{
// Plain (static TLS) thread-locals in the executable need no allocation
// to reach, so the counter can be read from inside malloc itself.
thread_local bool armed = false;
thread_local alloc::Counts counts;

// Runs before the memory is requested, so a failed request counts too. Requests of 256 and then 64
// bytes give allocations 2, bytes 320 and firstSize 256.
void noteAllocation (std::size_t size) noexcept
{
    if (! armed)
        return;
    // Must come before the increment, since a count of zero is what marks the first allocation.
    if (counts.allocations == 0)
        counts.firstSize = size;
    ++counts.allocations;
    counts.bytes += size;
}

void noteDeallocation (void* p) noexcept
{
    // Freeing null does nothing, so it is not counted. bytes is a running total of requests and
    // does not shrink here.
    if (armed && p != nullptr)
        ++counts.deallocations;
}

void* rawAllocate (std::size_t size) noexcept
{
#if VELMORA_COUNT_MALLOC
    // operator new must return a non-null pointer even for size 0, while malloc may answer null,
    // which allocateOrThrow would take for a failure. Going straight to glibc also keeps one new
    // from counting a second time in the replaced malloc.
    return __libc_malloc (size == 0 ? 1 : size);
#else
    return std::malloc (size == 0 ? 1 : size);
#endif
}

void* rawAllocateAligned (std::size_t size, std::size_t alignment) noexcept
{
#if VELMORA_COUNT_MALLOC
    return __libc_memalign (alignment, size == 0 ? 1 : size);
#else
    // aligned_alloc is given a multiple of the alignment: 20 bytes at 16 become (20 + 15) / 16 *
    // 16 = 32.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

void rawFree (void* p) noexcept
{
#if VELMORA_COUNT_MALLOC
    __libc_free (p);
#else
    std::free (p);
#endif
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation (size);
    if (void* p = rawAllocate (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation (size);
    if (void* p = rawAllocateAligned (size, static_cast<std::size_t> (alignment)))
        return p;
    throw std::bad_alloc();
}

// Serves every form of operator delete. The size and alignment some of them receive are dropped,
// because free needs only the pointer.
void deallocate (void* p) noexcept
{
    noteDeallocation (p);
    rawFree (p);
}
} // namespace

namespace alloc
{
bool countsMalloc() noexcept
{
    return VELMORA_COUNT_MALLOC != 0;
}

Armed::Armed() noexcept
{
    // Clears what an earlier scope on this thread left behind, then arms. A second scope opened
    // while one is still counting would wipe its numbers.
    counts = {};
    armed = true;
}

Armed::~Armed()
{
    // Covers a scope left without stop(); after stop() it changes nothing.
    armed = false;
}

Counts Armed::stop() noexcept
{
    // The numbers stay in the thread's counter, so a repeated stop() returns the same ones until
    // another scope is armed.
    armed = false;
    return counts;
}
} // namespace alloc

//==============================================================================
void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return allocateAlignedOrThrow (size, a);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms hand a null result to the caller instead of throwing bad_alloc.
    noteAllocation (size);
    return rawAllocate (size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return rawAllocate (size);
}
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return rawAllocateAligned (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    noteAllocation (size);
    return rawAllocateAligned (size, static_cast<std::size_t> (a));
}

void operator delete (void* p) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    deallocate (p);
}
void operator delete (void* p, const std::nothrow_t&) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    deallocate (p);
}
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    deallocate (p);
}
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    deallocate (p);
}

//==============================================================================
#if VELMORA_COUNT_MALLOC
extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        // One call is one allocation of the whole product: 4 items of 16 bytes add 64.
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        // Counts as one allocation of the full new size, even if the block stays where it is, and
        // never as a deallocation. Growing 64 bytes to 128 adds 128.
        noteAllocation (size);
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        noteDeallocation (p);
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    // Failure is reported through the return value, and *result is written only on success.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation (size);
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }
}
#endif
