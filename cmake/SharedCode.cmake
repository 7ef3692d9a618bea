# velmora_engine (engine/ and kit/dsp/, plain C++), velmora_juce (the JUCE
# modules) and velmora_shared (the product code over both): the plug-in, the
# command-line tools, the tests and the benchmarks all link velmora_shared,
# so no module source is compiled twice and no target sees a different copy
# of the engine.

include (JuceLibrary)
include (Fonts)
include (Precompiled)

# velmora_engine: engine/ and kit/dsp/, plain C++ with no JUCE. The engine
# tests link it alone, which keeps everything the engine calls below core/.
option (VELMORA_VECTOR_PATHS "Compile the engine's SSE2/AVX paths (off: the plain loops only)" ON)

file (GLOB_RECURSE VELMORA_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/engine/*.cpp"
    "${PROJECT_SOURCE_DIR}/kit/dsp/*.cpp")

add_library (velmora_engine STATIC ${VELMORA_ENGINE_SOURCES})
set_target_properties (velmora_engine PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories (velmora_engine PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries (velmora_engine PRIVATE velmora_warnings)
if (NOT VELMORA_VECTOR_PATHS)
    target_compile_definitions (velmora_engine PUBLIC VELMORA_NO_VECTOR_PATHS=1)
endif()

file (GLOB_RECURSE VELMORA_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/core/*.cpp"
    "${PROJECT_SOURCE_DIR}/kit/*.cpp"
    "${PROJECT_SOURCE_DIR}/presets/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp")
list (FILTER VELMORA_SOURCES EXCLUDE REGEX "/kit/dsp/")

# velmora_juce: the JUCE modules the product uses, compiled once. Their
# sources get neither our warnings (their noise would hide ours) nor, in the
# AddressSanitizer build, its instrumentation.
add_library (velmora_juce STATIC)
set_target_properties (velmora_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
velmora_juce_modules (velmora_juce
    MODULES
        juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
        juce_audio_basics juce_audio_formats juce_audio_processors juce_audio_devices juce_audio_utils
    DEFINITIONS
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1)

set (VELMORA_JUCE_DEFINITIONS ${velmora_juce_JUCE_DEFINITIONS})

# Debian's juce_audio_formats uses the system FLAC and Vorbis.
target_link_libraries (velmora_juce PUBLIC PkgConfig::VELMORA_CODECS)

# velmora_shared: core/, kit/ (but kit/dsp/), presets/ and editor/, over the
# engine and the modules.
add_library (velmora_shared STATIC ${VELMORA_SOURCES})
set_target_properties (velmora_shared PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories (velmora_shared PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries (velmora_shared PUBLIC velmora_engine velmora_juce PRIVATE velmora_warnings)
target_precompile_headers (velmora_shared PRIVATE ${VELMORA_JUCE_PCH})

# The maker's web site: the update check fetches its version manifest and
# the update link opens its downloads page. Only the checker's source sees
# the values, so changing them rebuilds one file.
set (VORLA_SITE_URL "https://vorla.music" CACHE STRING "Base URL of the maker's web site (no trailing slash)")
set (VORLA_SITE_NAME "vorla.music" CACHE STRING "Display name of the maker's web site")
set_source_files_properties ("${PROJECT_SOURCE_DIR}/kit/Updates.cpp" PROPERTIES COMPILE_DEFINITIONS
    "VORLA_SITE_URL=\"${VORLA_SITE_URL}\";VORLA_SITE_NAME=\"${VORLA_SITE_NAME}\"")

# The kit's embedded typefaces.
target_link_libraries (velmora_shared PUBLIC velmora_fonts)
