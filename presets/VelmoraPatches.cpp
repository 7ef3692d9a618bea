// Patch files on disk for the processor: load, save, the factory programs.
#include "presets/VelmoraPatches.h"

#include "core/Programs.h"
#include "kit/ui/FileReplace.h"

// Connects the preset store to the processor. A patch file holds the processor's own state without
// the editor size: patchData takes it from getStateInformation, and loadFile hands the bytes back
// to restoreState. Factory programs are not files but are selected by index through
// setCurrentProgram.
VelmoraPatches::VelmoraPatches (VelmoraProcessor& p)
    : PresetStore (p.getParameters(), p.getName())
    , processor (p)
{
}

juce::File VelmoraPatches::pluginFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getChildFile (pluginFolderName);
}

juce::StringArray VelmoraPatches::factoryNames() const
{
    return vel::programs::factoryNames();
}

void VelmoraPatches::loadFactory (int index)
{
    processor.setCurrentProgram (index);
}

juce::String VelmoraPatches::current() const
{
    return processor.getPresetName();
}

void VelmoraPatches::loadInit()
{
    // The init patch is program 0, the same one that loadFactory (0) selects.
    processor.setCurrentProgram (0);
}

bool VelmoraPatches::load (const juce::String& name)
{
    return loadFile (fileFor (name), name);
}

bool VelmoraPatches::loadFile (const juce::File& file, const juce::String& name)
{
    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();
    // restoreState takes its size as an int, so a file above 2147483647 bytes is refused before
    // the cast could change the number. An empty file is refused too.
    if (size <= 0 || size > std::numeric_limits<int>::max())
        return false;
    juce::MemoryBlock bytes;
    {
        // The inner scope closes the file before the state is applied. A short read counts as
        // failure, so a partly read patch does not reach the processor.
        juce::FileInputStream in (file);
        if (! in.openedOk()
            || in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (size)) != static_cast<size_t> (size))
            return false;
    }

    // Kept across the restore so that loading a patch does not change the editor size, even if the
    // file carries one.
    const int editorSize = processor.editorSize.load();
    if (! processor.restoreState (bytes.getData(), static_cast<int> (bytes.getSize())))
        return false;
    processor.editorSize.store (editorSize);
    processor.setPresetName (name);
    return true;
}

juce::MemoryBlock VelmoraPatches::patchData()
{
    juce::MemoryBlock stateBlock;
    processor.getStateInformation (stateBlock);
    juce::MemoryBlock result;
    // The state is unpacked to XML to drop one attribute, then packed again. If it cannot be
    // unpacked, the result stays empty, which saveFile takes as failure.
    if (auto xml =
            juce::AudioProcessor::getXmlFromBinary (stateBlock.getData(), static_cast<int> (stateBlock.getSize())))
    {
        xml->removeAttribute ("editorSize");
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
    }
    return result;
}

bool VelmoraPatches::save (const juce::String& name)
{
    const auto cleaned = cleanName (name);
    if (cleaned.isEmpty())
        return false;
    const auto file = fileFor (cleaned);
    if (! file.getParentDirectory().createDirectory())
        return false;
    // Set before saveFile, because patchData captures the processor's state in there and would
    // otherwise do so under the previous name.
    processor.setPresetName (cleaned);
    return saveFile (file);
}

bool VelmoraPatches::saveFile (const juce::File& file)
{
    const auto data = patchData();
    // A state that cannot be read back gives nothing to write; the old
    // patch stays rather than being deleted.
    if (data.isEmpty())
        return false;
    return vorla::ui::replaceFileContent (file, data.getData(), data.getSize());
}
