// Under callgrind started with --collect-atstart=no, a benchmark counts only
// its timed loop (not its warm-up), and says on stderr how many blocks it
// timed, so that a script can work out instructions per sample.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
    #include <cstdio>
    #include <valgrind/callgrind.h>
    #define VEL_TOGGLE_COUNTING() CALLGRIND_TOGGLE_COLLECT
    #define VEL_REPORT_COUNTED(blocks)                                                                                 \
        if (RUNNING_ON_VALGRIND)                                                                                       \
        std::fprintf (stderr, "timed blocks: %lld\n", static_cast<long long> (blocks))
#else
    #define VEL_TOGGLE_COUNTING()
    #define VEL_REPORT_COUNTED(blocks)
#endif
