// VelmoraPatches: the preset store bound to the processor. Patch files hold
// the processor's state document without its editor size; factory patches
// are the processor's programs.
#pragma once

#include "core/PluginProcessor.h"
#include "kit/ui/PresetStore.h"

class VelmoraPatches : public vorla::ui::PresetStore
{
public:
    explicit VelmoraPatches (VelmoraProcessor& processor);

    [[nodiscard]] juce::File pluginFolder() const override;
    [[nodiscard]] juce::StringArray factoryNames() const override;
    void loadFactory (int index) override;
    [[nodiscard]] juce::String current() const override;
    void loadInit() override;
    // False, changing nothing, when the file is missing, a folder, cannot be
    // read whole, is empty or holds no state document. The editor size the
    // processor has is kept.
    bool load (const juce::String& name) override;
    // The state document without editorSize, written through a temporary
    // file; false when the name cleans to nothing or the write fails (the
    // old file is then untouched).
    bool save (const juce::String& name) override;

    // load and save on a file named outright (the renderer's patch options);
    // loadFile sets the preset name to the name given.
    bool loadFile (const juce::File& file, const juce::String& name);
    bool saveFile (const juce::File& file);

    // What save writes: the processor's state without editorSize, in the
    // framework's binary form (empty if the state could not be read back).
    [[nodiscard]] juce::MemoryBlock patchData();

private:
    VelmoraProcessor& processor;
};
