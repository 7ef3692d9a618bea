// The drum machine's score and clock: three lanes of sixteen step characters
// loaded from kPatterns or generated ("euclid"), the lock-free queue through
// which the message thread edits them, and the sixteenth-note step clock.
// Plain C++: the engine's render path drives it sample-exact.
#pragma once

#include "engine/ParameterCurves.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vel
{
inline constexpr int kDrumLanes = 3;
inline constexpr int kDrumSteps = 16;
inline constexpr int kDrumGridSize = kDrumLanes * kDrumSteps;
inline constexpr int kDrumQueueSize = 256;
inline constexpr int kEuclidPattern = 11;

// The 48 step characters the editor shows and the state saves, lane 1 first.
using PublishedDrumGrid = std::array<std::atomic<char>, kDrumGridSize>;

// Drum-lane edits from the message thread to the audio thread. One thread
// writes, the render path reads; an entry is character << 8 | step << 2 | lane.
class DrumGridQueue
{
public:
    [[nodiscard]] static constexpr std::uint32_t encode (int lane, int step, char character) noexcept
    {
        return static_cast<std::uint32_t> (static_cast<unsigned char> (character)) << 8
               | (static_cast<std::uint32_t> (step) & 15u) << 2 | (static_cast<std::uint32_t> (lane) & 3u);
    }

    // An entry that loads a pattern in line with the edits around it: a
    // restored grid queued after its pattern wins over that pattern's table
    // even when the audio thread reads the new "pattern" value a chunk late.
    static constexpr std::uint32_t kPatternEntry = 1u << 16;
    [[nodiscard]] static constexpr std::uint32_t encodePattern (int pattern) noexcept
    {
        return kPatternEntry | (static_cast<std::uint32_t> (pattern) & 0xffu) << 8;
    }

    // Message thread. Returns false and drops the edit when 256 are pending.
    bool push (std::uint32_t entry) noexcept
    {
        const auto written = writeCount.load (std::memory_order_relaxed);
        if (written - readCount.load (std::memory_order_acquire) > kDrumQueueSize - 1)
            return false;
        entries[written % kDrumQueueSize].store (entry, std::memory_order_relaxed);
        writeCount.store (written + 1, std::memory_order_release);
        return true;
    }

    // Audio thread: hands every pending entry to apply, oldest first.
    template <typename Apply>
    void drain (Apply&& apply) noexcept
    {
        auto read = readCount.load (std::memory_order_relaxed);
        const auto written = writeCount.load (std::memory_order_acquire);
        while (read != written)
        {
            apply (entries[read % kDrumQueueSize].load (std::memory_order_relaxed));
            ++read;
            readCount.store (read, std::memory_order_release);
        }
    }

private:
    std::array<std::atomic<std::uint32_t>, kDrumQueueSize> entries{};
    std::atomic<std::uint32_t> writeCount{ 0 };
    std::atomic<std::uint32_t> readCount{ 0 };
};

class Rhythm
{
public:
    struct Pattern
    {
        std::string_view name;
        std::array<std::string_view, kDrumLanes> lanes;
    };

    // Lane 1 kick (down-beats), lane 2 snare (back-beats), lane 3 hats;
    // 'X' accent, 'x' hit, '.' rest. In "pattern" option order; index 11,
    // "euclid", is generated.
    static constexpr std::array<Pattern, 11> kPatterns{ {
        { "four", { "X...x...X...x...", "....X.......X...", "..x...x...x...x." } },
        { "halftime", { "X.........x.....", "........X.......", "x.x.x.x.x.x.x.x." } },
        { "break", { "X.x.......xx....", "....X..x.x..X..x", "x.x.x.x.x.x.x.x." } },
        { "boom bap", { "X......x..x.....", "....X.......X...", "x.x.x.x.x.x.x.x." } },
        { "dembow", { "X...x...X...x...", "...x..X....x..X.", "................" } },
        { "electro", { "X.....x...x.....", "....X.......X...", "..x...x...x...xx" } },
        { "bossa", { "X..x....X..x....", "..x..x..x...x..x", "xxxxxxxxxxxxxxxx" } },
        { "shuffle", { "X.....x.x.......", "....X.......X...", "x..x.xx..x.xx..x" } },
        { "motorik", { "X...x...X...x.x.", "....X.......X...", "xxxxxxxxxxxxxxxx" } },
        { "sparse", { "X...............", "........X.......", "....x.......x..." } },
        { "hats", { "................", "................", "x.xXx.xXx.xXx.xx" } },
    } };

    // Which lanes fired on a step (bit 0 lane 1 .. bit 2 lane 3) and how hard.
    struct Trigger
    {
        int hits = 0;
        std::array<float, kDrumLanes> velocity{};
    };

    // What the clock reads from the engine each render chunk.
    struct Transport
    {
        float rhTempo = 0.0f;   // below 0.01 the host's tempo
        double hostBpm = 120.0; // the play head's, 120 when it gives none
        bool hostPlaying = false;
        double hostBeat = 0.0; // quarter notes, at the start of this render chunk
        bool touchOn = false;
    };

    // Loads "four" and seeds the euclid generator with 777.
    Rhythm() noexcept;

    // Loads pattern clamp(index, 0, 11); the same index as last time keeps
    // the lanes and any edits made to them. Inline: the processor calls it
    // every control chunk, and the pattern mostly holds.
    void setPattern (int index) noexcept
    {
        const int b = std::clamp (index, 0, kEuclidPattern);
        if (b != currentPattern)
            loadPattern (b);
    }

    // One queue entry: lane 3 is ignored, characters other than 'X' and 'x'
    // rest; a pattern entry loads its pattern as setPattern does.
    void applyEdit (std::uint32_t entry) noexcept;
    void drain (DrumGridQueue& queue) noexcept
    {
        queue.drain ([this] (std::uint32_t entry) noexcept { applyEdit (entry); });
    }

    // Start of each render chunk: tempo, host alignment, transport restart.
    // Inline: the render path calls it for every render chunk.
    void updateClock (const Transport& transport) noexcept;

    // Once per render chunk of n samples inside the drum effect; active is
    // "excite on or host playing". Fires at most one step.
    [[nodiscard]] Trigger step (bool active, int n) noexcept;

    void publish (PublishedDrumGrid& grid) const noexcept;

    [[nodiscard]] char at (int lane, int step) const noexcept { return lanes[(size_t) lane][(size_t) step]; }
    [[nodiscard]] std::string_view lane (int index) const noexcept
    {
        return { lanes[(size_t) index].data(), (size_t) kDrumSteps };
    }
    [[nodiscard]] int pattern() const noexcept { return currentPattern; }
    [[nodiscard]] double tempo() const noexcept { return bpm; }
    [[nodiscard]] double stepPosition() const noexcept { return position; }
    [[nodiscard]] int lastStep() const noexcept { return previousStep; }
    [[nodiscard]] int currentStep() const noexcept { return shownStep; }
    [[nodiscard]] int hits() const noexcept { return shownHits; }

private:
    // Pattern b (0 .. 11), which is not the current one.
    void loadPattern (int b) noexcept;
    void generateEuclid() noexcept;

    std::array<std::array<char, kDrumSteps>, kDrumLanes> lanes{};
    int currentPattern = -1;
    std::uint32_t randomState = 777;
    double position = 0.0;
    double bpm = 120.0;
    int previousStep = -1;
    int shownStep = 0;
    int shownHits = 0;
    bool wasPlaying = false;
};

inline void Rhythm::updateClock (const Transport& transport) noexcept
{
    const bool followHost = curves::tempoFollowsHost (transport.rhTempo);
    const double own = curves::tempoBpm (static_cast<double> (transport.rhTempo));
    bpm = std::clamp (followHost ? transport.hostBpm : own, 30.0, 300.0);

    if (transport.hostPlaying)
    {
        if (followHost)
        {
            position = transport.hostBeat * 4.0;
            // On the transport's start the step under the play position fires at once.
            if (! wasPlaying)
                previousStep = static_cast<int> (position) - 1;
        }
        else if (! wasPlaying && ! transport.touchOn)
        {
            position = 0.0;
            previousStep = -1;
        }
    }
    wasPlaying = transport.hostPlaying;
}
} // namespace vel
