# velmora_fonts: the kit's two typefaces as embedded data, taken at configure
# time from Debian's font packages and stored under the names the kit loads
# ("VorlaSans.ttf" and "VorlaSerifItalic.ttf"; the data is OpenType, which
# the FreeType loader reads). The font files are not kept in the repository.

set (VELMORA_SANS_FONT "/usr/share/fonts/opentype/inter/Inter-Regular.otf"
    CACHE FILEPATH "Font file embedded as VorlaSans.ttf (Debian package fonts-inter)")
set (VELMORA_SERIF_FONT "/usr/share/fonts/opentype/ebgaramond/EBGaramond12-Italic.otf"
    CACHE FILEPATH "Font file embedded as VorlaSerifItalic.ttf (Debian package fonts-ebgaramond)")

set (velmora_font_dir "${CMAKE_BINARY_DIR}/resources")

foreach (pair "VELMORA_SANS_FONT|VorlaSans.ttf|fonts-inter" "VELMORA_SERIF_FONT|VorlaSerifItalic.ttf|fonts-ebgaramond")
    string (REPLACE "|" ";" pair "${pair}")
    list (GET pair 0 variable)
    list (GET pair 1 resource)
    list (GET pair 2 package)
    if (NOT EXISTS "${${variable}}")
        message (FATAL_ERROR "font missing: ${${variable}} (install the Debian package ${package}, e.g. ./velmora setup, or set ${variable})")
    endif()
    # configure_file re-runs the configure step when the source font changes.
    configure_file ("${${variable}}" "${velmora_font_dir}/${resource}" COPYONLY)
endforeach()

juce_add_binary_data (velmora_fonts
    NAMESPACE VorlaFonts
    HEADER_NAME VorlaFonts.h
    SOURCES
        "${velmora_font_dir}/VorlaSans.ttf"
        "${velmora_font_dir}/VorlaSerifItalic.ttf")

# velmora_shared is position independent (the plug-in is a shared object),
# so the data it links must be too.
set_target_properties (velmora_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)
