# velmora_shared: the product code and the JUCE modules in one static library.
# The plug-in, the command-line tools, the tests and the benchmarks all link
# it, so no module source is compiled twice and no target sees a different
# copy of the engine.

include (JuceLibrary)
include (Fonts)

file (GLOB_RECURSE VELMORA_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/core/*.cpp"
    "${PROJECT_SOURCE_DIR}/engine/*.cpp"
    "${PROJECT_SOURCE_DIR}/kit/*.cpp"
    "${PROJECT_SOURCE_DIR}/presets/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp")

add_library (velmora_shared STATIC ${VELMORA_SOURCES})
set_target_properties (velmora_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories (velmora_shared PUBLIC "${PROJECT_SOURCE_DIR}")

velmora_juce_modules (velmora_shared
    MODULES
        juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils
    DEFINITIONS
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1)

set (VELMORA_JUCE_DEFINITIONS ${velmora_shared_JUCE_DEFINITIONS})

# Debian's juce_audio_formats uses the system FLAC and Vorbis.
target_link_libraries (velmora_shared PUBLIC PkgConfig::VELMORA_CODECS)

# The kit's embedded typefaces.
target_link_libraries (velmora_shared PUBLIC velmora_fonts)

# Our warnings apply to our sources only: the module sources compiled into
# this library are JUCE's, and their noise would hide ours.
get_target_property (VELMORA_WARNING_FLAGS velmora_warnings INTERFACE_COMPILE_OPTIONS)
set_source_files_properties (${VELMORA_SOURCES} PROPERTIES COMPILE_OPTIONS "${VELMORA_WARNING_FLAGS}")
