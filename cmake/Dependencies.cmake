# Everything the build takes from the system: Debian's JUCE, the codec
# libraries Debian's JUCE is built against, libcurl, GoogleTest and Google
# Benchmark.

find_package (JUCE CONFIG REQUIRED)
find_package (PkgConfig REQUIRED)

# Debian's juce_audio_formats uses the system FLAC and Vorbis, so anything
# that links it must link those too (a plug-in .so would otherwise only fail
# when a host loads it).
pkg_check_modules (VELMORA_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)

# The offline renderer converts files between sample rates with libsoxr.
pkg_check_modules (VELMORA_SOXR REQUIRED IMPORTED_TARGET soxr)

# JUCE's web streams on Linux go through libcurl (the update check).
pkg_check_modules (VELMORA_CURL REQUIRED IMPORTED_TARGET libcurl)

if (VELMORA_BUILD_TESTS)
    find_package (GTest REQUIRED)
    include (GoogleTest)
endif()

if (VELMORA_BUILD_BENCH)
    find_package (benchmark REQUIRED)
endif()
