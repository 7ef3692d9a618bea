# velmora_host_juce: a copy of the JUCE modules with plug-in hosting switched
# on, for the programs that load the built bundles (and other plug-ins) the
# way a host does. They never link velmora_shared: they must see only the
# binaries a host sees.
if (NOT TARGET velmora_host_juce)
    add_library (velmora_host_juce STATIC)
    velmora_juce_modules (velmora_host_juce
        MODULES
            juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
            juce_audio_basics juce_audio_processors
        DEFINITIONS
            JUCE_PLUGINHOST_VST3=1
            JUCE_PLUGINHOST_LV2=1
            # The programs pump the message loop the way a host's runs, so
            # that what a plug-in posts to the message thread (a latency
            # notice is a restart request) arrives.
            JUCE_MODAL_LOOPS_PERMITTED=1)
endif()
