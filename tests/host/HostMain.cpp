// The host-test program: velmora_host_tests --vst3 <Velmora.vst3> | --lv2 <Velmora.lv2> --lv2-uri <uri>
#include "HostRig.h"

#include <cstdio>

using namespace host;

int main (int argc, char** argv)
{
    // Stays alive until main returns, so the tests can load plug-ins and pump the message loop.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);

    // GoogleTest has already removed its own flags. The bound guarantees a value after each flag,
    // so a trailing "--vst3" is ignored.
    for (int i = 1; i + 1 < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--vst3")
            bundles.vst3 = argv[++i];
        else if (flag == "--lv2")
            bundles.lv2 = argv[++i];
        else if (flag == "--lv2-uri")
            bundles.lv2Uri = argv[++i];
    }

    // An empty path means that format was not requested.
    for (const auto* path : { &bundles.vst3, &bundles.lv2 })
        if (path->isNotEmpty() && ! juce::File (*path).exists())
        {
            std::fprintf (stderr, "bundle not found: %s\n", path->toRawUTF8());
            return 1;
        }

    // Without this check every HostedPlugin test would skip and the run could still pass.
    if (bundles.vst3.isEmpty() && bundles.lv2.isEmpty())
    {
        std::fprintf (stderr, "usage: %s --vst3 <Velmora.vst3> | --lv2 <Velmora.lv2> [--lv2-uri <uri>]\n", argv[0]);
        return 1;
    }

    return RUN_ALL_TESTS();
}
