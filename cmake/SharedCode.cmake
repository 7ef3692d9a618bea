# velmora_shared: the product code and the JUCE modules in one static library.
# The plug-in, the command-line tools, the tests and the benchmarks all link
# it, so no module source is compiled twice and no target sees a different
# copy of the engine.

set (VELMORA_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils)

# Settings every translation unit that sees a JUCE header must agree on.
set (VELMORA_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCER_ENABLE_GPL_MODE=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

foreach (module IN LISTS VELMORA_JUCE_MODULES)
    list (APPEND VELMORA_JUCE_DEFINITIONS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

file (GLOB_RECURSE VELMORA_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/core/*.cpp"
    "${PROJECT_SOURCE_DIR}/engine/*.cpp"
    "${PROJECT_SOURCE_DIR}/kit/*.cpp"
    "${PROJECT_SOURCE_DIR}/presets/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp")

add_library (velmora_shared STATIC ${VELMORA_SOURCES})

set_target_properties (velmora_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_include_directories (velmora_shared PUBLIC "${PROJECT_SOURCE_DIR}")

# The module sources are compiled here only; consumers get the headers and
# the settings through the PUBLIC definitions below.
foreach (module IN LISTS VELMORA_JUCE_MODULES)
    target_link_libraries (velmora_shared PRIVATE juce::${module})
    get_target_property (module_path juce::${module} INTERFACE_JUCE_MODULE_PATH)
    target_include_directories (velmora_shared SYSTEM PUBLIC "${module_path}")
endforeach()

target_compile_definitions (velmora_shared PUBLIC ${VELMORA_JUCE_DEFINITIONS}
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

# Our warnings apply to our sources only: the module sources compiled into
# this library are JUCE's, and their noise would hide ours.
get_target_property (VELMORA_WARNING_FLAGS velmora_warnings INTERFACE_COMPILE_OPTIONS)
set_source_files_properties (${VELMORA_SOURCES} PROPERTIES COMPILE_OPTIONS "${VELMORA_WARNING_FLAGS}")

target_link_libraries (velmora_shared
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        PkgConfig::VELMORA_CODECS)
