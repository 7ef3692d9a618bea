// The patch menu over a large patches folder (2,000 patch files in 50
// folders, nested up to three deep): listing it and building the menu, as a
// click on the patch name does. And one morph tick with every continuous
// parameter of the processor gliding.
#include "KitPaint.h"

#include "kit/ui/PresetBar.h"
#include "presets/VelmoraPatches.h"

#include <cstdlib>

namespace
{
struct LargeFolder
{
    juce::TemporaryFile home;
    int files = 0, folders = 0;

    LargeFolder()
    {
        (void) kitbench::theme(); // JUCE first
        home.getFile().createDirectory();
        ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        const auto patches = home.getFile().getChildFile ("Music/velmora/patches");
        // 10 folders, each holding 2 sub-folders with 1 more inside: 50.
        juce::StringArray paths;
        for (int a = 0; a < 10; ++a)
        {
            const auto top = "set " + juce::String (a);
            paths.add (top);
            for (int b = 0; b < 2; ++b)
            {
                paths.add (top + "/part " + juce::String (b));
                paths.add (top + "/part " + juce::String (b) + "/takes");
            }
        }
        const char blob[] = "patch";
        for (const auto& path : paths)
        {
            const auto folder = patches.getChildFile (path);
            folder.createDirectory();
            ++folders;
            for (int i = 0; i < 40; ++i, ++files)
                folder.getChildFile ("patch " + juce::String (i) + ".patch").replaceWithData (blob, sizeof (blob));
        }
    }
    ~LargeFolder() { home.getFile().deleteRecursively(); }
};

LargeFolder& largeFolder()
{
    static LargeFolder instance;
    return instance;
}

void buildPatchMenu (benchmark::State& state)
{
    auto& folder = largeFolder();
    VelmoraProcessor processor;
    VelmoraPatches store (processor);
    vorla::ui::PresetBar bar (kitbench::theme(), store);
    int items = 0;
    for (auto _ : state)
    {
        auto menu = bar.buildMenu();
        benchmark::DoNotOptimize (menu);
        items = bar.getUserNames().size();
    }
    state.counters["patches"] = items;
    state.counters["folders"] = folder.folders;
    state.counters["files"] = folder.files;
}
BENCHMARK (buildPatchMenu)->Unit (benchmark::kMillisecond);

void morphTick (benchmark::State& state)
{
    (void) kitbench::theme();
    VelmoraProcessor processor;
    VelmoraPatches store (processor);
    auto& morpher = store.getMorpher();
    for (auto* p : processor.juce::AudioProcessor::getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            ranged != nullptr && ! ranged->isDiscrete() && ! ranged->isBoolean())
            morpher.items.push_back ({ ranged, 0.1f, 0.9f });
    for (auto _ : state)
    {
        // Ticks 1 .. 19 glide; the 20th would finish and empty the list.
        morpher.ticks = 0;
        for (int tick = 1; tick < 20; ++tick)
            morpher.timerCallback();
    }
    state.counters["parameters"] = static_cast<double> (morpher.items.size());
    state.SetItemsProcessed (state.iterations() * 19);
    morpher.items.clear();
}
BENCHMARK (morphTick)->Unit (benchmark::kMicrosecond);
} // namespace
