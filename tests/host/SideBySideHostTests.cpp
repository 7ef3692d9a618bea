// Our VST3 and our LV2 loaded into one host process, the way a DAW holds
// both when a session uses each. Each module must keep to its own copy of
// the framework: with JUCE's symbols exported, the second module's calls
// bound to the first one's code and saving its state crashed the host.
#include "HostRig.h"

using namespace host;

TEST (SideBySide, BothFormatsInOneProcessRunAndSaveTheirState)
{
    if (! available (Format::vst3) || ! available (Format::lv2))
        GTEST_SKIP() << "needs both --vst3 and --lv2";

    constexpr double rate = 48000.0;
    constexpr int block = 512;

    auto vst3 = load (Format::vst3, rate, block);
    auto lv2 = load (Format::lv2, rate, block);
    ASSERT_NE (vst3.instance, nullptr) << vst3.error;
    ASSERT_NE (lv2.instance, nullptr) << lv2.error;

    for (auto* instance : { vst3.instance.get(), lv2.instance.get() })
    {
        instance->enableAllBuses();
        instance->prepareToPlay (rate, block);
    }

    for (auto* instance : { vst3.instance.get(), lv2.instance.get() })
    {
        const float peak = processNoise (*instance, rate, block, 0.5);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_GT (peak, 0.0f);

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    for (auto* instance : { vst3.instance.get(), lv2.instance.get() })
        instance->releaseResources();
}
