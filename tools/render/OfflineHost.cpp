// The host side of an offline render. The transport plays from beat 0 at a
// fixed tempo, as a bounce in a music host does, so host-synced drums, grains
// and LFOs run. Output goes to the sink through a short hold-back, so the end
// can still be faded once it is known.
#include "render/OfflineHost.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace vel::render
{
namespace
{
    constexpr int kChannels = 2;

    class OfflinePlayHead : public juce::AudioPlayHead
    {
    public:
        OfflinePlayHead (double rate, double tempo)
            : sampleRate (rate)
            , bpm (tempo)
        {
        }

        void moveTo (juce::int64 sample) noexcept { position = sample; }

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            const double seconds = (double) position / sampleRate;
            info.setTimeInSamples (position);
            info.setTimeInSeconds (seconds);
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature{ 4, 4 });
            info.setPpqPosition (seconds * bpm / 60.0);
            info.setPpqPositionOfLastBarStart (std::floor (seconds * bpm / 60.0 / 4.0) * 4.0);
            info.setIsPlaying (true);
            return info;
        }

    private:
        double sampleRate;
        double bpm;
        juce::int64 position = 0;
    };

    // Keeps the newest `holdBack` frames from the sink until the end is
    // known, then writes them, faded out when asked.
    class EndFade
    {
    public:
        EndFade (FrameSink& destination, int frames)
            : sink (destination)
            , holdBack (frames)
        {
        }

        juce::Result push (const float* left, const float* right, int frames)
        {
            held[0].insert (held[0].end(), left, left + frames);
            held[1].insert (held[1].end(), right, right + frames);
            const int ready = (int) held[0].size() - holdBack;
            return ready > 0 ? writeFront (ready) : juce::Result::ok();
        }

        juce::Result finish (bool fade)
        {
            const int count = (int) held[0].size();
            if (fade)
            {
                // Raised cosine from 1 down to 0 at the sample after the last.
                for (int j = 0; j < count; ++j)
                {
                    const auto gain =
                        (float) (0.5 * (1.0 + std::cos (std::numbers::pi * (double) (j + 1) / (double) count)));
                    held[0][(size_t) j] *= gain;
                    held[1][(size_t) j] *= gain;
                }
            }
            return count > 0 ? writeFront (count) : juce::Result::ok();
        }

    private:
        juce::Result writeFront (int frames)
        {
            const float* channels[kChannels] = { held[0].data(), held[1].data() };
            auto result = sink.write (channels, frames);
            for (auto& channel : held)
                channel.erase (channel.begin(), channel.begin() + frames);
            return result;
        }

        FrameSink& sink;
        int holdBack;
        std::vector<float> held[kChannels];
    };
} // namespace

int findProgram (juce::AudioProcessor& processor, const juce::String& name)
{
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (name.trim()))
            return i;
    return -1;
}

juce::String programList (juce::AudioProcessor& processor)
{
    juce::StringArray names;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add ("\"" + processor.getProgramName (i) + "\"");
    return names.joinIntoString (", ");
}

juce::Result renderThrough (juce::AudioProcessor& processor, FrameSource& input, FrameSink& output,
                            const RenderSettings& settings, Progress& progress, RenderReport& report)
{
    const int blockSize = std::max (1, settings.blockSize);
    const double rate = settings.sampleRate;

    OfflinePlayHead playHead (rate, settings.bpm);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (kChannels, kChannels, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    report = {};
    report.latencySamples = std::max (0, processor.getLatencySamples());
    const juce::int64 latency = report.latencySamples;

    const auto framesOf = [rate] (double seconds) { return (juce::int64) std::llround (seconds * rate); };
    const float quietLevel = (float) juce::Decibels::decibelsToGain (Tail::kQuietDb);
    const juce::int64 quietFrames = framesOf (Tail::kQuietSeconds);

    EndFade end (output, (int) framesOf (Tail::kFadeSeconds));
    juce::AudioBuffer<float> block (kChannels, blockSize);
    juce::MidiBuffer midi;

    bool inputEnded = false;
    juce::int64 fed = 0;       // input frames handed to the processor
    juce::int64 endFrame = -1; // output length, once known
    juce::int64 quietRun = 0;  // output frames below quietLevel since the input ended
    juce::int64 produced = 0;  // output frames passed on
    bool naturalEnd = false;
    juce::Result result = juce::Result::ok();

    for (juce::int64 start = 0; endFrame < 0 || produced < endFrame; start += blockSize)
    {
        block.clear();
        if (! inputEnded)
        {
            const int got = input.read (block.getWritePointer (0), block.getWritePointer (1), blockSize);
            fed += got;
            if (got < blockSize)
            {
                inputEnded = true;
                report.inputFrames = fed;
                if (! settings.tail.automatic)
                    endFrame = fed + framesOf (settings.tail.seconds);
            }
        }

        playHead.moveTo (start);
        if (settings.beforeBlock)
            settings.beforeBlock (start, blockSize);
        midi.clear();
        processor.processBlock (block, midi);

        // Block sample k belongs to output frame start + k - latency.
        int first = (int) std::clamp<juce::int64> (latency - start, 0, blockSize);
        int last = blockSize;
        if (endFrame >= 0)
            last = (int) std::clamp<juce::int64> (endFrame - (start - latency), first, blockSize);

        float* left = block.getWritePointer (0);
        float* right = block.getWritePointer (1);
        for (int k = first; k < last; ++k)
        {
            for (float* sample : { left + k, right + k })
            {
                if (! std::isfinite (*sample))
                {
                    *sample = 0.0f;
                    ++report.nonFiniteSamples;
                }
            }
        }

        if (settings.tail.automatic && inputEnded && endFrame < 0)
        {
            const juce::int64 limit = report.inputFrames + framesOf (Tail::kAutoTailLimitSeconds);
            for (int k = first; k < last; ++k)
            {
                const juce::int64 frame = start - latency + k;
                if (frame < report.inputFrames)
                    continue;
                const bool loud = std::abs (left[k]) >= quietLevel || std::abs (right[k]) >= quietLevel;
                quietRun = loud ? 0 : quietRun + 1;
                if (quietRun >= quietFrames || frame + 1 >= limit)
                {
                    naturalEnd = quietRun >= quietFrames;
                    report.tailLimitReached = ! naturalEnd;
                    endFrame = frame + 1;
                    last = k + 1;
                    break;
                }
            }
        }

        if (last > first)
        {
            result = end.push (left + first, right + first, last - first);
            produced += last - first;
            if (result.failed())
                break;
        }

        // Until the input ends the bar covers the input (and a fixed tail);
        // during an automatic tail the total is unknown.
        juce::int64 total = input.expectedFrames();
        if (endFrame >= 0)
            total = endFrame;
        else if (! settings.tail.automatic)
            total += framesOf (settings.tail.seconds);
        else if (inputEnded && produced >= report.inputFrames)
            total = -1;
        progress.update (produced, total, rate);
    }

    if (result.wasOk())
        result = end.finish (! naturalEnd);

    report.outputFrames = produced;
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}
} // namespace vel::render
