// Which hand-vectorised paths the engine builds. SSE2 is the x86-64
// baseline the build targets; the AVX paths are chosen at run time, each
// function carrying its own target, which needs GCC or Clang. Defining
// VELMORA_NO_VECTOR_PATHS builds the plain loops alone (a test
// configuration checks them).
#pragma once

#if (defined(__SSE2__) || defined(_M_X64)) && ! defined(VELMORA_NO_VECTOR_PATHS)
    #include <emmintrin.h>
    #define VEL_SSE2_PATHS 1
#else
    #define VEL_SSE2_PATHS 0
#endif

#if VEL_SSE2_PATHS && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #define VEL_AVX_PATHS 1
    #define VEL_TARGET_AVX __attribute__ ((target ("avx")))
    #define VEL_TARGET_AVX2 __attribute__ ((target ("avx2")))

namespace dsplib
{
// Whether this processor runs AVX, asked once.
[[nodiscard]] inline bool processorHasAvx() noexcept
{
    static const bool hasAvx = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return hasAvx;
}

// Whether this processor runs AVX2 (and so AVX), asked once.
[[nodiscard]] inline bool processorHasAvx2() noexcept
{
    static const bool hasAvx2 = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0 && __builtin_cpu_supports ("avx2") != 0;
    }();
    return hasAvx2;
}

// A stage's choice between its AVX and its SSE2 build: AVX wherever the
// processor has it, and a test may turn it off to run the other build. Set
// only before audio runs; read on the audio thread.
class AvxChoice
{
public:
    [[nodiscard]] bool wide() const noexcept { return chosen; }
    // Returns whether the AVX build is now chosen.
    bool choose (bool wanted) noexcept
    {
        chosen = wanted && processorHasAvx();
        return chosen;
    }

private:
    bool chosen = processorHasAvx();
};

// The same for a stage's AVX2 build, beside its AVX one.
class Avx2Choice
{
public:
    [[nodiscard]] bool wide() const noexcept { return chosen; }
    bool choose (bool wanted) noexcept
    {
        chosen = wanted && processorHasAvx2();
        return chosen;
    }

private:
    bool chosen = processorHasAvx2();
};
} // namespace dsplib
#else
    #define VEL_AVX_PATHS 0

namespace dsplib
{
// Without vector paths there is only the plain build to choose.
class AvxChoice
{
public:
    [[nodiscard]] bool wide() const noexcept { return false; }
    bool choose (bool) noexcept { return false; }
};
using Avx2Choice = AvxChoice;
} // namespace dsplib
#endif
