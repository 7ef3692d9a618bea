# velmora_precompile (target HEADERS...): the named headers parsed once for
# the target instead of once in every source file. A source file that sees
# the JUCE module headers spends about 5 of its 6 or 7 seconds reading them;
# targets with many such files take the JUCE headers (and, for test
# programs, GoogleTest's) this way, and programs with the same settings share
# one set.
set (VELMORA_JUCE_PCH
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>)

function (velmora_precompile target)
    target_precompile_headers (${target} PRIVATE ${ARGN})
endfunction()

# velmora_precompile_like (target other): the target uses other's
# precompiled headers instead of building its own (each is about 300 MB).
# Their compile settings must agree; GCC checks, and a header it cannot use
# fails the build (-Winvalid-pch with -Werror).
function (velmora_precompile_like target other)
    target_precompile_headers (${target} REUSE_FROM ${other})
endfunction()
