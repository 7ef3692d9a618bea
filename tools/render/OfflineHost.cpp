// The host side of an offline render. The transport plays from beat 0 at a
// fixed tempo, as a bounce in a music host does, so host-synced drums, grains
// and LFOs run. The processor's reported latency is rendered as extra samples
// at the end and dropped from the start.
#include "render/OfflineHost.h"

#include <cmath>

namespace vel::render
{
namespace
{
    // A transport without a clock: renderThrough sets the sample position before each block, and
    // getPosition() derives seconds, beats and bars from it, so rendering speed has no influence.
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
            // Counted in quarter notes: at 48000 Hz and 120 bpm, sample 120000 is 2.5 s, which is
            // 5.0. The bar start below is then floor(5 / 4) * 4 = 4; its 4.0 belongs to the 4/4
            // signature and must change with it.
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
} // namespace

// Only looks the name up and leaves the current program alone. With duplicate names the lowest
// index wins.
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

juce::AudioBuffer<float> renderThrough (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                        const RenderSettings& settings, Progress& progress, RenderReport& report)
{
    constexpr int kChannels = 2;
    // At least 1, since the render loop advances by this amount and would never end with 0.
    const int blockSize = std::max (1, settings.blockSize);

    OfflinePlayHead playHead (settings.sampleRate, settings.bpm);
    // The play head is a local object, so it has to be detached again before this function
    // returns. Rate, layout and offline mode are set ahead of prepareToPlay() so the processor can
    // rely on them there.
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setPlayConfigDetails (kChannels, kChannels, settings.sampleRate, blockSize);
    processor.prepareToPlay (settings.sampleRate, blockSize);

    report = {};
    // Read after prepareToPlay(), where a processor may set its latency for the given rate. A
    // negative value counts as none.
    report.latencySamples = std::max (0, processor.getLatencySamples());

    const juce::int64 inputLength = input.getNumSamples();
    const juce::int64 tailLength = std::llround (std::max (0.0, settings.tailSeconds) * settings.sampleRate);
    const juce::int64 outputLength = inputLength + tailLength;
    // With 48000 input frames, an 8 s tail at 48000 Hz and a latency of 1000, the output is 432000
    // frames and 433000 are processed.
    const juce::int64 total = outputLength + report.latencySamples;

    juce::AudioBuffer<float> output (kChannels, (int) outputLength);
    output.clear();

    juce::AudioBuffer<float> block (kChannels, blockSize);
    juce::MidiBuffer midi;

    const int inputChannels = input.getNumChannels();

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - start);

        // The block is handed over at exactly n samples, as a host's last
        // short block would be, without reallocating.
        float* channels[kChannels] = { block.getWritePointer (0), block.getWritePointer (1) };
        juce::AudioBuffer<float> view (channels, kChannels, n);
        view.clear();

        // Frames of this block that the input still covers; past its end this is 0 and the cleared
        // view feeds silence, which renders the tail and the latency.
        const juce::int64 available = std::clamp<juce::int64> (inputLength - start, 0, n);
        for (int c = 0; c < kChannels && available > 0 && inputChannels > 0; ++c)
            view.copyFrom (c, 0, input, std::min (c, inputChannels - 1), (int) start, (int) available);

        // The position must be set before processBlock(), which is when the processor may ask for
        // it.
        playHead.moveTo (start);
        if (settings.beforeBlock)
            settings.beforeBlock (start, n);
        midi.clear();
        processor.processBlock (view, midi);

        // Output sample k of the block belongs to input time start + k - latency.
        const juce::int64 first = start - report.latencySamples;
        // Skips the frames that fall before output frame 0. With latency 1000 and blocks of 512,
        // the first block gives a negative count and is dropped; the second has first = -488, so
        // its last 24 frames become output frames 0 to 23.
        const juce::int64 from = std::max<juce::int64> (0, -first);
        const juce::int64 count = std::min<juce::int64> (n - from, outputLength - (first + from));
        if (count > 0)
            for (int c = 0; c < kChannels; ++c)
                output.copyFrom (c, (int) (first + from), view, c, (int) from, (int) count);

        progress.update (start + n, total, settings.sampleRate);
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);

    // Counts samples rather than frames, so a frame that is bad in both channels adds 2. Frames
    // dropped as latency are not counted.
    for (int c = 0; c < kChannels; ++c)
    {
        float* samples = output.getWritePointer (c);
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                ++report.nonFiniteSamples;
            }
        }
    }
    return output;
}
} // namespace vel::render
