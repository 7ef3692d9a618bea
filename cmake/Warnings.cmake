# Warnings for our own code only; JUCE's module sources are compiled without
# them so that their noise does not hide ours.

add_library (velmora_warnings INTERFACE)
target_compile_options (velmora_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wdouble-promotion
    -Wno-unused-parameter)
