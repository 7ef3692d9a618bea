// The handler does only what is safe inside a signal handler: unlink(),
// write() and _exit(). The path lives in a fixed buffer guarded by a flag
// that is cleared while the buffer changes.
#include "render/Interrupts.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace vel::render
{
namespace
{
    constexpr size_t kMaxPath = 4096;
    char pathToRemove[kMaxPath]{};
    volatile std::sig_atomic_t havePath = 0;

    extern "C" void onInterrupt (int signalNumber)
    {
        if (havePath != 0)
            (void) ::unlink (pathToRemove);
        static const char message[] = "\nvelmora-render: interrupted; the unfinished output was removed\n";
        (void) ::write (STDERR_FILENO, message, sizeof (message) - 1);
        ::_exit (128 + signalNumber);
    }
} // namespace

void installInterruptHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    // Both signals are blocked while the handler runs, so it runs once.
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

void setFileToRemoveOnInterrupt (const char* path) noexcept
{
    havePath = 0;
    if (path == nullptr || std::strlen (path) >= kMaxPath)
        return;
    std::strcpy (pathToRemove, path);
    havePath = 1;
}
} // namespace vel::render
