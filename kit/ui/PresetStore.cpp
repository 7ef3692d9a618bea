// The preset store's folder rules, name cleaning and morphing.
#include "kit/ui/PresetStore.h"

#include "kit/ui/Motion.h"

#include <cmath>

namespace vorla::ui
{
namespace
{
    // Maps patch names to files and glides parameters from their old values to those of a loaded
    // patch. folder() also brings older folders and extensions up to date on first use, and
    // fileFor() relies on it. morph() runs the load, puts the gliding parameters back to where
    // they were and hands them to the Morpher, whose timer moves them on; finish() is the one
    // place that lands the values and closes their gestures.
    constexpr int kMaxPieceLength = 128;
    // A full stop this close to the end of a long piece starts an extension
    // that the shortening keeps.
    constexpr int kExtensionReach = 12;
    constexpr float kSameValue = 0.0005f;

    // Switches and stepped choices have no useful values in between, so they jump as the load sets
    // them.
    bool glides (const juce::RangedAudioParameter& p)
    {
        return ! p.isDiscrete() && ! p.isBoolean();
    }
} // namespace

PresetStore::PresetStore (juce::AudioProcessorValueTreeState& s, juce::String folderName)
    : state (s)
    , pluginFolderName (std::move (folderName))
{
}

PresetStore::~PresetStore()
{
    // Lands a running glide so that no gesture is left open.
    morpher.finish();
}

juce::File PresetStore::pluginFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (pluginFolderName);
}

juce::File PresetStore::folder() const
{
    const auto result = pluginFolder().getChildFile ("patches");
    if (! migrated)
    {
        // Set before the work, so the migration is tried once per store even if a move fails.
        migrated = true;
        const auto old = pluginFolder().getChildFile ("presets");
        // The old folder is taken over only while no new one exists; the two are never merged.
        if (old.isDirectory() && ! result.exists())
            old.moveFileTo (result);
        if (result.isDirectory())
            for (const auto& entry :
                 juce::RangedDirectoryIterator (result, true, "*.preset;*.velpreset", juce::File::findFiles))
            {
                // An existing patch of the same name is never overwritten:
                // that older file then keeps its extension.
                const auto renamed = entry.getFile().withFileExtension (".patch");
                if (! renamed.exists())
                    entry.getFile().moveFileTo (renamed);
            }
    }
    return result;
}

juce::File PresetStore::fileFor (const juce::String& name) const
{
    return folder().getChildFile (name + ".patch");
}

juce::String PresetStore::cleanName (const juce::String& name)
{
    juce::StringArray pieces;
    pieces.addTokens (name.replaceCharacter ('\\', '/'), "/", "");

    juce::StringArray kept;
    for (auto piece : pieces)
    {
        // Characters are removed after the split, so the slashes between folders survive.
        piece = piece.trim().removeCharacters ("\"#@,;:<>*^|?\\/");
        const int length = piece.length();
        if (length > kMaxPieceLength)
        {
            const int dot = piece.lastIndexOfChar ('.');
            // With 140 characters and the dot at 134, the first 122 are kept and the 6 from the
            // dot follow, 128 in all.
            if (dot >= 0 && dot > length - kExtensionReach)
                piece = piece.substring (0, kMaxPieceLength - (length - dot)) + piece.substring (dot);
            else
                piece = piece.substring (0, kMaxPieceLength);
        }
        // Tested after the removal, which can itself leave a piece empty; "a/../b" becomes "a/b".
        if (piece.isNotEmpty() && piece != "." && piece != "..")
            kept.add (piece);
    }
    return kept.joinIntoString ("/");
}

void PresetStore::morph (const std::function<void()>& load)
{
    // An unfinished glide lands first, so the start values below are settled and its gestures are
    // closed.
    morpher.finish();
    if (Motion::reduced())
    {
        load();
        return;
    }

    std::vector<Morpher::Item> remembered;
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && glides (*ranged))
            remembered.push_back ({ ranged, ranged->getValue(), 0.0f });

    // The load must be complete when it returns, because the targets are read straight after it.
    load();

    for (auto& item : remembered)
    {
        item.target = item.parameter->getValue();
        if (std::abs (item.target - item.start) < kSameValue)
            continue;
        // The gesture stays open for the whole glide, until finish() ends it.
        item.parameter->beginChangeGesture();
        item.parameter->setValueNotifyingHost (item.start);
        morpher.items.push_back (item);
    }
    morpher.progress = 0.0f;
    morpher.ticks = 0;
    if (! morpher.items.empty())
        morpher.startTimer (Morpher::intervalMs);
}

void PresetStore::Morpher::finish()
{
    stopTimer();
    for (const auto& item : items)
    {
        // Sets the exact target, whatever the last tick reached.
        item.parameter->setValueNotifyingHost (item.target);
        item.parameter->endChangeGesture();
    }
    items.clear();
}

void PresetStore::Morpher::timerCallback()
{
    // Counted in whole ticks so that float sums cannot add a 21st.
    ++ticks;
    progress = static_cast<float> (ticks) * step;
    if (progress >= 1.0f)
    {
        finish();
        return;
    }
    const float u = 1.0f - progress;
    // Fast at first, then slowing: at half progress e is 0.875, so a move from 0.2 to 0.8 is
    // already at 0.725.
    const float e = 1.0f - u * u * u;
    for (const auto& item : items)
        item.parameter->setValueNotifyingHost (item.start + (item.target - item.start) * e);
}
} // namespace vorla::ui
