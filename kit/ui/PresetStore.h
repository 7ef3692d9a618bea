// PresetStore: the one object through which the kit's preset bar lists,
// loads, saves and names patches. A patch named "a/b" is the file
// "a/b.patch" in the "patches" folder of the plug-in's folder in the user's
// Music folder. Loads can morph: continuous parameters glide to their new
// values over 20 ticks of 16 ms instead of jumping.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vorla::ui
{
class PresetStore
{
public:
    PresetStore (juce::AudioProcessorValueTreeState& state, juce::String pluginFolderName);
    // Finishes a running morph: every parameter at its target, every
    // gesture ended.
    virtual ~PresetStore();

    // The user's Music folder / the plug-in folder name.
    [[nodiscard]] virtual juce::File pluginFolder() const;
    [[nodiscard]] virtual juce::StringArray factoryNames() const = 0;
    virtual void loadFactory (int index) = 0;
    [[nodiscard]] virtual juce::String current() const = 0;
    virtual void loadInit() = 0;
    virtual bool load (const juce::String& name) = 0;
    virtual bool save (const juce::String& name) = 0;

    // pluginFolder()/"patches". The first call of each store moves an older
    // "presets" folder into its place (when there is no "patches" yet) and
    // renames "*.preset" and "*.velpreset" files below it to ".patch".
    [[nodiscard]] juce::File folder() const;
    [[nodiscard]] juce::File fileFor (const juce::String& name) const;

    // A typed name made safe as a relative path: backslashes become slashes,
    // each piece is trimmed, loses the characters no file system takes, is
    // cut to 128 characters (keeping a short extension) and is dropped when
    // empty, "." or "..".
    [[nodiscard]] static juce::String cleanName (const juce::String& name);

    // Runs load; continuous parameters that it moved by 0.0005 or more
    // (normalised) are set back and glide to their new values inside a
    // gesture. Discrete and boolean ones jump. Reduced motion: just load.
    void morph (const std::function<void()>& load);

    class Morpher : public juce::Timer
    {
    public:
        struct Item
        {
            juce::RangedAudioParameter* parameter;
            float start, target;
        };

        static constexpr int intervalMs = 16;
        static constexpr float step = 0.05f;

        // Every item to its target, its gesture ended, the list cleared.
        void finish();
        // One 16 ms step; public so tests and benchmarks can drive it.
        void timerCallback() override;

        std::vector<Item> items;
        float progress = 0.0f;
        int ticks = 0;
    };

    [[nodiscard]] const Morpher& getMorpher() const noexcept { return morpher; }
    Morpher& getMorpher() noexcept { return morpher; }

protected:
    juce::AudioProcessorValueTreeState& state;
    const juce::String pluginFolderName;

private:
    mutable bool migrated = false;
    Morpher morpher;
};
} // namespace vorla::ui
