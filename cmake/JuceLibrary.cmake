# velmora_juce_modules (target MODULES ... DEFINITIONS ...): compiles the named
# JUCE modules into an existing static library target and hands their headers
# and settings on to whatever links it. The modules are linked PRIVATE, so
# their sources are compiled here only and never again in a consumer.

# Settings every translation unit that sees a JUCE header must agree on.
set (VELMORA_JUCE_SETTINGS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCER_ENABLE_GPL_MODE=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

function (velmora_juce_modules target)
    cmake_parse_arguments (ARG "" "" "MODULES;DEFINITIONS" ${ARGN})

    set (definitions ${VELMORA_JUCE_SETTINGS} ${ARG_DEFINITIONS})
    foreach (module IN LISTS ARG_MODULES)
        list (APPEND definitions JUCE_MODULE_AVAILABLE_${module}=1)
        target_link_libraries (${target} PRIVATE juce::${module})
        get_target_property (module_path juce::${module} INTERFACE_JUCE_MODULE_PATH)
        target_include_directories (${target} SYSTEM PUBLIC "${module_path}")
    endforeach()

    target_compile_definitions (${target} PUBLIC ${definitions}
        $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)
    target_link_libraries (${target} PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        # JUCE_USE_CURL: web streams go through libcurl on Linux.
        PkgConfig::VELMORA_CURL)

    # libcurl's headers mark a call JUCE's curl code still makes as
    # deprecated; that notice is about JUCE, not us.
    if ("juce_core" IN_LIST ARG_MODULES)
        get_target_property (core_path juce::juce_core INTERFACE_JUCE_MODULE_PATH)
        set_property (SOURCE "${core_path}/juce_core/juce_core.cpp" APPEND PROPERTY COMPILE_OPTIONS
            -Wno-deprecated-declarations)
    endif()

    # The plug-in target needs the same list for its own wrapper sources.
    set (${target}_JUCE_DEFINITIONS ${definitions} PARENT_SCOPE)
endfunction()
