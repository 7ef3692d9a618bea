// The renderer's patch options over the store's own load and save.
#include "render/PatchFiles.h"

#include "presets/VelmoraPatches.h"

namespace vel::render
{
// Connects the two patch options to VelmoraPatches: the option names and values go into Options,
// and separate functions load, check and save the files. Load and save each build a short-lived
// VelmoraPatches over the caller's processor, so what they change stays in that processor.
bool isPatchOption (const juce::String& name)
{
    return name == "--patch" || name == "--save-patch";
}

juce::Result takePatchOption (const juce::String& name, const juce::String& value, Options& options)
{
    if (value.isEmpty())
        return juce::Result::fail (name + " needs a file name");
    (name == "--patch" ? options.patchFile : options.savePatchFile) = value;
    return juce::Result::ok();
}

juce::Result loadPatchFile (VelmoraProcessor& processor, const juce::File& file)
{
    VelmoraPatches patches (processor);
    // The preset name is the file name without its last extension, so "warm.bass.xyz" gives
    // "warm.bass".
    if (! patches.loadFile (file, file.getFileNameWithoutExtension()))
        return juce::Result::fail ("'" + file.getFullPathName() + "' is no Velmora patch (missing, unreadable or "
                                   + "not a saved state)");
    return juce::Result::ok();
}

juce::Result checkPatchPath (const juce::File& file)
{
    // An existing ordinary file passes; only a folder under that name, or a missing parent folder,
    // is refused.
    if (file.isDirectory())
        return juce::Result::fail ("--save-patch needs a file name, '" + file.getFullPathName() + "' is a folder");
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("no folder '" + file.getParentDirectory().getFullPathName() + "' for --save-patch");
    return juce::Result::ok();
}

juce::Result savePatchFile (VelmoraProcessor& processor, const juce::File& file)
{
    // The name must be set before saveFile runs, so that the processor already carries it when it
    // is saved.
    processor.setPresetName (file.getFileNameWithoutExtension());
    VelmoraPatches patches (processor);
    if (! patches.saveFile (file))
        return juce::Result::fail ("cannot write patch file '" + file.getFullPathName() + "'");
    return juce::Result::ok();
}
} // namespace vel::render
