# Warnings for our own code only; JUCE's module sources are compiled without
# them so that their noise does not hide ours.

# Our code builds without a warning; a new one fails the build.
option (VELMORA_WERROR "Treat warnings in our own code as errors" ON)

add_library (velmora_warnings INTERFACE)
target_compile_options (velmora_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wdouble-promotion
    -Wno-unused-parameter
    $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
