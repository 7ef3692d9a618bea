// The kernel says ENOENT when a folder such as /proc refuses new files and
// EACCES for a folder of someone else's; strerror's "No such file or
// directory" would point at the wrong thing, so those are put in words here.
#include "render/FileErrors.h"

#include <cerrno>
#include <cstring>

namespace vel::render
{
namespace
{
    juce::String quoted (const juce::File& file)
    {
        return "'" + file.getFullPathName() + "'";
    }

    // The causes that are the same whatever was being done.
    juce::String commonCause (int error)
    {
        switch (error)
        {
            case ENOSPC:
                return "the disk is full";
#ifdef EDQUOT
            case EDQUOT:
                return "the disk quota is used up";
#endif
            case EROFS:
                return "the file system is read-only";
            case EFBIG:
                return "the file is larger than the file system allows";
            case EIO:
                return "the disk reported an input/output error";
            default:
                return {};
        }
    }
} // namespace

juce::String describeCreateError (const juce::File& folder, int error)
{
    if (auto cause = commonCause (error); cause.isNotEmpty())
        return "cannot write in the folder " + quoted (folder) + ": " + cause;
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
            // The folder was checked to exist, so it is one that holds no
            // ordinary files (a kernel folder such as /proc or /sys).
            return "the folder " + quoted (folder) + " cannot be written: it cannot hold files";
        case EACCES:
        case EPERM:
            return "the folder " + quoted (folder) + " cannot be written: permission denied";
        default:
            return "cannot write in the folder " + quoted (folder) + ": " + juce::String (std::strerror (error));
    }
}

juce::String describeWriteError (const juce::File& file, int error)
{
    if (auto cause = commonCause (error); cause.isNotEmpty())
        return "cannot write " + quoted (file) + ": " + cause;
    return "cannot write " + quoted (file) + ": " + juce::String (std::strerror (error));
}
} // namespace vel::render
