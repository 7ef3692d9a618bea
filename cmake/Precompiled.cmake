# The JUCE module headers, precompiled once per target that reads them in
# many source files (target_precompile_headers): such a file spends about 5
# of its 6 or 7 seconds reading them. Programs with the same compile
# settings share one set (REUSE_FROM; each set is about 300 MB), and GCC
# refuses a set made with other settings (-Winvalid-pch, an error here).
set (VELMORA_JUCE_PCH
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_gui_basics/juce_gui_basics.h>)
