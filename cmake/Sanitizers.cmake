# VELMORA_SANITIZE=address (AddressSanitizer with UndefinedBehaviorSanitizer)
# or VELMORA_SANITIZE=thread. AddressSanitizer instruments our own sources
# (everything that takes velmora_warnings) and links its runtime into every
# program; the JUCE module sources stay uninstrumented, which keeps that
# build short. ThreadSanitizer must see every thread's accesses, so it
# instruments the whole tree.

set (VELMORA_SANITIZE "" CACHE STRING "Sanitizer set: empty, address or thread")

option (VELMORA_FUZZ "Build the libFuzzer targets (clang)" OFF)

if (VELMORA_SANITIZE STREQUAL "address")
    if (VELMORA_FUZZ)
        # The state fuzz target drives JUCE's XML reader: instrument it too.
        add_compile_options (-fsanitize=address,undefined -fno-omit-frame-pointer)
    else()
        target_compile_options (velmora_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    endif()
    # GCC 12 at -O1 with the sanitizers inlines std::string's insert into a
    # memmove it then judges out of bounds or overflowing (known false
    # positives of its flow warnings); the sanitizer itself checks every
    # such access at run time.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options (velmora_warnings INTERFACE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
    add_link_options (-fsanitize=address,undefined)
elseif (VELMORA_SANITIZE STREQUAL "thread")
    add_compile_options (-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options (-fsanitize=thread)
elseif (NOT VELMORA_SANITIZE STREQUAL "")
    message (FATAL_ERROR "VELMORA_SANITIZE must be empty, address or thread")
endif()

# VELMORA_FUZZ=ON (clang only): libFuzzer's coverage on every target, and the
# fuzz targets of tests/fuzz. Combine with VELMORA_SANITIZE=address.
if (VELMORA_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "VELMORA_FUZZ needs clang (CXX=clang++-14)")
    endif()
    add_compile_options (-fsanitize=fuzzer-no-link)
endif()
