// The engine's two fixed sizes. Every time constant, delay length and
// frequency inside engine/ assumes this rate; the rate bridge converts to it.
#pragma once

namespace vel
{
inline constexpr double kEngineRate = 48000.0;

// Render chunk: the largest number of engine samples processed with one
// set of per-chunk coefficients. Small enough for stack buffers.
inline constexpr int kChunk = 24;

inline constexpr int kVoiceCount = 6;
} // namespace vel
