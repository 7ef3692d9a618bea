// Write-to-temporary-then-rename for the kit's files on disk.
#include "kit/ui/FileReplace.h"

#include <cstdio>

namespace vorla::ui
{
juce::File temporaryFor (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".tmp");
}

bool replaceFileContent (const juce::File& target, const void* data, size_t size)
{
    const auto temporary = temporaryFor (target);
    if (temporary.isDirectory() || target.isDirectory())
        return false;

    bool written = false;
    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            written = out.write (data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // std::rename replaces the target in one step; the framework's move
    // deletes the target first, which would leave a moment with no file.
    if (written && std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}
} // namespace vorla::ui
