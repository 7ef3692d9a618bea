// The blob is the one hosts and patch files hold: the framework's binary XML
// wrapping of the state document.
#include "render/StateFiles.h"

namespace vel::render
{
// Checks the blob before handing it over, because setStateInformation returns nothing and could
// not report a refusal. The processor is untouched on failure.
juce::Result loadStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    if (! file.existsAsFile() || ! file.loadFileAsData (blob))
        return juce::Result::fail ("cannot read state file '" + file.getFullPathName() + "'");

    // Null when the data lacks the framework's binary XML header or does not parse.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("state"))
        return juce::Result::fail ("'" + file.getFileName() + "' is not a saved Velmora state");

    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return juce::Result::ok();
}

// An existing file passes, since saving replaces it. A missing folder is refused, not created.
juce::Result checkStatePath (const juce::File& file)
{
    if (file.isDirectory())
        return juce::Result::fail ("--save-state needs a file name, '" + file.getFullPathName() + "' is a folder");
    if (! file.getParentDirectory().isDirectory())
        return juce::Result::fail ("no folder '" + file.getParentDirectory().getFullPathName() + "' for --save-state");
    return juce::Result::ok();
}

juce::Result saveStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    // The temporary file sits beside the target and is deleted when this object goes out of scope,
    // so a failed write leaves an earlier state file in place.
    juce::TemporaryFile temporary (file);
    if (! temporary.getFile().replaceWithData (blob.getData(), blob.getSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot write state file '" + file.getFullPathName() + "'");
    return juce::Result::ok();
}
} // namespace vel::render
