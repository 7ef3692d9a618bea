// Ctrl-C (SIGINT) and SIGTERM during a render: the temporary output file is
// removed and the program exits with 128 + the signal number (130, 143), so
// an interrupted render leaves the folder as it found it.
#pragma once

namespace vel::render
{
// Installs the handlers; call once, early in main.
void installInterruptHandlers();

// The file to remove when interrupted (nullptr: none). Register a path
// before the file is created and clear it once it has been moved away.
void setFileToRemoveOnInterrupt (const char* path) noexcept;
} // namespace vel::render
