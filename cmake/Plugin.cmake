# The plug-in as hosts see it. The wrapper targets add only the format
# client code; the processor and the modules come from velmora_shared.

set (VELMORA_FORMATS VST3 LV2 Standalone)
if (APPLE)
    list (APPEND VELMORA_FORMATS AU)
endif()

juce_add_plugin (Velmora
    PRODUCT_NAME "Velmora"
    COMPANY_NAME "vorla.music"
    COMPANY_WEBSITE "https://vorla.music"
    BUNDLE_ID "music.vorla.velmora"
    PLUGIN_MANUFACTURER_CODE Vrla
    PLUGIN_CODE Velm
    FORMATS ${VELMORA_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    AU_MAIN_TYPE kAudioUnitType_Effect
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Debian's JUCE fills the LV2 URI from the product name, so it is set here.
# Hosts and validators take an argument with a dot for a file path, hence a
# urn: without dots.
set (VELMORA_LV2_URI "urn:vorla:velmora" CACHE STRING "LV2 URI of the plug-in")

target_compile_definitions (Velmora
    PUBLIC
        JucePlugin_LV2URI="${VELMORA_LV2_URI}"
    PRIVATE
        ${VELMORA_JUCE_DEFINITIONS})

target_link_libraries (Velmora PRIVATE velmora_shared)

# The format wrappers compile against the VST3 and LV2 SDK headers that ship
# inside the modules; the module targets carry them only to direct linkers.
target_link_libraries (Velmora PUBLIC juce_vst3_headers juce_lilv_headers)

# JUCE's own post-build step writes dsp.ttl with each choice's scale points
# as normalised positions against a plain range; hosts would name the wrong
# option. The rewrite runs after it on every link.
add_custom_command (TARGET Velmora_LV2 POST_BUILD
    COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/lv2-plain-scale-points.sh" "$<TARGET_FILE_DIR:Velmora_LV2>/dsp.ttl"
    VERBATIM)

# Hidden visibility leaves the standard library's template instances
# exported; the map keeps each module's table to its entry points.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    foreach (format IN ITEMS VST3 LV2)
        target_link_options (Velmora_${format} PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map")
        set_property (TARGET Velmora_${format} APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/plugin-exports.map")
    endforeach()
endif()
