// Drawn with JUCE's software renderer, so it works headless. The spectrogram
// is written pixel by pixel into the image; the rest uses Graphics.
#include "render/Picture.h"

#include "render/AudioFiles.h"
#include "render/Fft.h"

#include <cmath>
#include <numbers>

namespace vel::render
{
namespace
{
    // Draws a buffer as one picture: two waveforms above a spectrogram of the mix, with frequency
    // and time axes. drawPicture places everything from the constants below, calls drawWave for
    // each of the two channels, then asks computeSpectrogram for one level per pixel and colours
    // the levels through heat. Grid lines and labels come after the pixels, since they lie on top
    // of them. The analysis and the frequency axis share one logarithmic scale, so a grid line
    // falls on the row where its frequency was measured.
    constexpr int kWidth = 1200;
    constexpr int kHeight = 800;
    constexpr int kPlotLeft = 74;
    constexpr int kPlotRight = kWidth - 24;
    // 1200 - 24 - 74 = 1102 pixels, which is also the number of spectrogram columns and so of
    // transforms per picture.
    constexpr int kPlotWidth = kPlotRight - kPlotLeft;
    constexpr int kWaveTop = 48;
    constexpr int kWaveHeight = 100;
    constexpr int kWaveGap = 8;
    constexpr int kSpectrumTop = kWaveTop + 2 * kWaveHeight + kWaveGap + 16;
    constexpr int kSpectrumBottom = kHeight - 52;
    // The spectrogram runs from 272 to 748, which gives 476 rows. Changing a wave height or gap
    // moves its top and changes the row count with it.
    constexpr int kSpectrumHeight = kSpectrumBottom - kSpectrumTop;

    // The colour scale spans 100 dB below a full-scale sine.
    constexpr float kFloorDb = -100.0f;

    const juce::Colour kPaper{ 0xfff4f1ea };
    const juce::Colour kInk{ 0xff262330 };
    const juce::Colour kFaint{ 0xffb9b3a8 };
    const juce::Colour kLeft{ 0xff1f3a93 };
    const juce::Colour kRight{ 0xffb8245c };

    juce::Font font (float height, int style = juce::Font::plain)
    {
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, style);
    }

    // Dark violet through red to pale yellow: dark is quiet, so rings show as
    // bright lines that fade.
    juce::Colour heat (float t)
    {
        static const juce::Colour stops[] = { juce::Colour (0xff0b0b1e), juce::Colour (0xff3b0f70),
                                              juce::Colour (0xff8c2981), juce::Colour (0xffde4968),
                                              juce::Colour (0xfffe9f6d), juce::Colour (0xfffcfdbf) };
        constexpr int last = (int) std::size (stops) - 1;
        const float x = juce::jlimit (0.0f, 1.0f, t) * (float) last;
        // The cap keeps i + 1 inside the table: t = 1 gives x = 5 and i = 4, blended fully to the
        // last stop. In the middle, t = 0.5 gives x = 2.5, halfway between stops 2 and 3.
        const int i = std::min ((int) x, last - 1);
        return stops[i].interpolatedWith (stops[i + 1], x - (float) i);
    }

    // Window length: about 85 ms, a power of two.
    int fftOrderFor (double sampleRate)
    {
        // Finds the smallest power of two that reaches 85 ms, held between 256 and 65536 samples.
        // At 48000 Hz the target is 4080 samples, so the order is 12 and the window 4096.
        int order = 8;
        while (order < 16 && (double) (1 << order) < sampleRate * 0.085)
            ++order;
        return order;
    }

    juce::String frequencyLabel (double hz)
    {
        // Fractions are cut off, which suits the round axis values: 100 gives "100 Hz" and 10000
        // gives "10 kHz".
        return hz >= 1000.0 ? juce::String ((int) (hz / 1000.0)) + " kHz" : juce::String ((int) hz) + " Hz";
    }

    juce::String secondsLabel (double s)
    {
        // The tolerance lets a product that is off by a rounding error still print as a whole
        // number. One decimal is enough because the finest step on the time axis is 0.1 s.
        return (std::abs (s - std::round (s)) < 1e-9 ? juce::String ((int) std::round (s)) : juce::String (s, 1))
               + " s";
    }

    void drawWave (juce::Graphics& g, const juce::AudioBuffer<float>& audio, int channel, int top, juce::Colour colour,
                   const juce::String& name)
    {
        const float mid = (float) top + kWaveHeight * 0.5f;
        g.setColour (kFaint.withAlpha (0.6f));
        g.drawHorizontalLine ((int) mid, (float) kPlotLeft, (float) kPlotRight);
        g.setColour (kFaint);
        g.drawRect (kPlotLeft, top, kPlotWidth, kWaveHeight);

        g.setColour (kInk);
        g.setFont (font (14.0f, juce::Font::bold));
        g.drawText (name, 8, top, kPlotLeft - 16, kWaveHeight, juce::Justification::centredRight);

        const int n = audio.getNumSamples();
        // The frame and the name are already drawn, so a mono buffer shows an empty R plot instead
        // of none.
        if (n == 0 || channel >= audio.getNumChannels())
            return;

        const float* samples = audio.getReadPointer (channel);
        float peak = 0.0f;
        g.setColour (colour);
        for (int x = 0; x < kPlotWidth; ++x)
        {
            // Each pixel column covers its own share of the samples. The product needs 64 bits: at
            // 1102 columns it passes the int range after about 1.9 million samples, some 44 s at
            // 44100 Hz.
            const int begin = (int) ((juce::int64) x * n / kPlotWidth);
            // With fewer samples than columns the share would be empty, so at least one sample is
            // taken and neighbouring columns repeat it.
            const int end = std::max (begin + 1, (int) ((juce::int64) (x + 1) * n / kPlotWidth));
            float low = samples[begin], high = samples[begin];
            for (int i = begin; i < std::min (end, n); ++i)
            {
                low = std::min (low, samples[i]);
                high = std::max (high, samples[i]);
            }
            // The peak is taken before the limit below, so audio above full scale is drawn cut at
            // the frame but labelled truly: a peak of 2.0 reads 6.0 dBFS.
            peak = std::max (peak, std::max (std::abs (low), std::abs (high)));
            const float scale = kWaveHeight * 0.5f - 1.0f;
            const float y1 = mid - juce::jlimit (-1.0f, 1.0f, high) * scale;
            const float y2 = mid - juce::jlimit (-1.0f, 1.0f, low) * scale;
            // The minimum height of one pixel keeps silence and flat stretches visible as a line.
            g.fillRect ((float) (kPlotLeft + x), y1, 1.0f, std::max (1.0f, y2 - y1));
        }

        const auto peakText =
            peak > 0.0f ? "peak " + juce::String (20.0f * std::log10 (peak), 1) + " dBFS" : juce::String ("silent");
        g.setColour (kInk);
        g.setFont (font (12.0f));
        g.drawText (peakText, kPlotRight - 160, top + 2, 156, 16, juce::Justification::centredRight);
    }
} // namespace

// Row 0 is the top edge at highHz and the value rows is the bottom edge at lowHz, with equal
// ratios taking equal heights. On a scale of 20 to 20000 Hz over 300 rows, 2000 Hz would lie at
// 100.
double Spectrogram::rowOf (double hz) const noexcept
{
    return (double) rows * std::log (highHz / hz) / std::log (highHz / lowHz);
}

// The inverse of rowOf, taken at the middle of the row: rowOf (frequencyOf (r)) gives r + 0.5.
double Spectrogram::frequencyOf (int row) const noexcept
{
    return highHz * std::pow (lowHz / highHz, ((double) row + 0.5) / (double) rows);
}

Spectrogram computeSpectrogram (const juce::AudioBuffer<float>& audio, double sampleRate, int columns, int rows)
{
    Spectrogram result;
    result.columns = columns;
    result.rows = rows;
    // Nothing exists above half the sample rate, so a 32000 Hz file ends at 16000 Hz and a 48000
    // Hz one at the 20000 Hz cap.
    result.highHz = std::min (20000.0, sampleRate * 0.5);
    // Levels start at the floor and the frequency limit is set before the empty check, so
    // drawPicture can draw an empty buffer as a plain dark field with its frequency axis.
    result.levels.assign ((size_t) columns * (size_t) rows, kFloorDb);

    const int n = audio.getNumSamples();
    const int channels = audio.getNumChannels();
    if (n == 0 || channels == 0 || columns <= 0 || rows <= 0)
        return result;

    const Fft fft (fftOrderFor (sampleRate));
    const int size = fft.size();
    const double binHz = sampleRate / size;
    result.binHz = binHz;

    std::vector<float> window ((size_t) size);
    double windowSum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        // Dividing by size, not size - 1, gives the periodic Hann window, whose sum is size / 2.
        // For 4096 samples that is 2048, so magnitudes are scaled by 1 / 1024.
        window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / size));
        windowSum += (double) window[(size_t) i];
    }
    // A full-scale sine then reads 0 dB at its bin (the Hann peak is sum / 2).
    const float toFullScale = (float) (2.0 / windowSum);

    // Each row covers the bins between its edges; a row narrower than a bin
    // interpolates between the two bins around its centre instead.
    struct RowBins
    {
        int first, last;
        double centreBin;
    };
    std::vector<RowBins> rowBins ((size_t) rows);
    for (int r = 0; r < rows; ++r)
    {
        const double top = result.highHz * std::pow (result.lowHz / result.highHz, (double) r / rows);
        const double bottom = result.highHz * std::pow (result.lowHz / result.highHz, (double) (r + 1) / rows);
        // Rounding inwards leaves first above last when no bin lies inside the row. At 48000 Hz
        // bins are about 11.72 Hz apart: a row from 98 to 100 Hz gets first 9 and last 8, while
        // one from 9860 to 10000 Hz gets bins 842 to 853.
        rowBins[(size_t) r] = { (int) std::ceil (bottom / binHz), (int) std::floor (top / binHz),
                                result.frequencyOf (r) / binHz };
    }

    std::vector<std::complex<float>> frame ((size_t) size);
    std::vector<float> magnitude ((size_t) size / 2 + 1);

    for (int c = 0; c < columns; ++c)
    {
        // The window is centred on the middle of the column's time span, so picture and time axis
        // agree. With 11020 samples and 1102 columns, column 0 is centred on sample 5.
        const juce::int64 centre = ((juce::int64) (2 * c + 1) * n) / (2 * columns);
        const juce::int64 start = centre - size / 2;
        for (int i = 0; i < size; ++i)
        {
            const juce::int64 s = start + i;
            float v = 0.0f;
            // Near both ends the window reaches past the audio, and those places count as silence.
            if (s >= 0 && s < n)
            {
                for (int ch = 0; ch < channels; ++ch)
                    v += audio.getSample (ch, (int) s);
                // The mean of the channels is analysed: a sine in one of two channels reads about
                // 6 dB lower than in both, and opposite phases cancel.
                v /= (float) channels;
            }
            frame[(size_t) i] = { v * window[(size_t) i], 0.0f };
        }
        fft.forward (frame.data());
        // The input is real, so the bins above size / 2 only mirror the lower ones.
        for (int k = 0; k <= size / 2; ++k)
            magnitude[(size_t) k] = std::abs (frame[(size_t) k]) * toFullScale;

        for (int r = 0; r < rows; ++r)
        {
            const auto& bins = rowBins[(size_t) r];
            float m = 0.0f;
            if (bins.last >= bins.first)
            {
                // The strongest bin stands for the row, so a thin spectral line keeps its level
                // where many bins share one row; an average would dim it.
                for (int k = bins.first; k <= std::min (bins.last, size / 2); ++k)
                    m = std::max (m, magnitude[(size_t) k]);
            }
            else
            {
                // Stops one short of the last bin because k + 1 is read below.
                const int k = std::min ((int) bins.centreBin, size / 2 - 1);
                const float t = (float) (bins.centreBin - k);
                m = magnitude[(size_t) k] + (magnitude[(size_t) k + 1] - magnitude[(size_t) k]) * t;
            }
            // Levels are stored column by column. Zero is caught before the logarithm, and quieter
            // values stop at the floor.
            result.levels[(size_t) c * (size_t) rows + (size_t) r] =
                m > 0.0f ? std::max (kFloorDb, 20.0f * std::log10 (m)) : kFloorDb;
        }
    }
    return result;
}

juce::Image drawPicture (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title)
{
    juce::Image image (juce::Image::RGB, kWidth, kHeight, true);
    juce::Graphics g (image);
    g.fillAll (kPaper);

    const int n = audio.getNumSamples();
    // Zero for an empty buffer; the time axis, which divides by it, is then skipped.
    const double seconds = (double) n / sampleRate;

    g.setColour (kInk);
    g.setFont (font (17.0f, juce::Font::bold));
    g.drawText (title, kPlotLeft, 12, kPlotWidth - 330, 24, juce::Justification::centredLeft, true);
    g.setFont (font (13.0f));
    g.drawText (juce::String ((int) std::lround (sampleRate)) + " Hz, " + juce::String (audio.getNumChannels())
                    + " ch, " + juce::String (seconds, 2) + " s",
                kPlotRight - 330, 12, 330, 24, juce::Justification::centredRight);

    drawWave (g, audio, 0, kWaveTop, kLeft, "L");
    drawWave (g, audio, 1, kWaveTop + kWaveHeight + kWaveGap, kRight, "R");

    // Spectrogram pixels.
    const auto spectrogram = computeSpectrogram (audio, sampleRate, kPlotWidth, kSpectrumHeight);
    {
        // The inner block ends this pixel access before Graphics draws on the image again.
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // Cells and pixels match one to one. A level of -100 dB gives heat 0, -50 gives 0.5 and 0
        // gives 1; heat limits louder ones.
        for (int c = 0; c < kPlotWidth; ++c)
            for (int r = 0; r < kSpectrumHeight; ++r)
                pixels.setPixelColour (kPlotLeft + c, kSpectrumTop + r, heat (1.0f - spectrogram.at (c, r) / kFloorDb));
    }

    // Frequency axis.
    g.setFont (font (12.0f));
    for (double hz : { 100.0, 1000.0, 10000.0 })
    {
        // At a sample rate of 16000 Hz the scale ends at 8000 Hz, and a 10 kHz line would land
        // above the plot.
        if (hz > spectrogram.highHz || hz < spectrogram.lowHz)
            continue;
        const float y = (float) kSpectrumTop + (float) spectrogram.rowOf (hz);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawHorizontalLine ((int) y, (float) kPlotLeft, (float) kPlotRight);
        g.setColour (kInk);
        g.drawHorizontalLine ((int) y, (float) kPlotLeft - 5, (float) kPlotLeft);
        g.drawText (frequencyLabel (hz), 4, (int) y - 8, kPlotLeft - 12, 16, juce::Justification::centredRight);
    }
    g.setColour (kFaint);
    g.drawRect (kPlotLeft - 1, kSpectrumTop - 1, kPlotWidth + 2, kSpectrumHeight + 2);

    // Time axis, under the spectrogram, with faint lines through all three plots.
    if (seconds > 0.0)
    {
        double step = 60.0;
        for (double candidate : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0 })
        {
            // Takes the finest step with at most 16 intervals: for 10 s, 0.5 would give 20, so 1.0
            // is used. Beyond 960 s the step stays at 60 and the labels move closer together.
            if (seconds / candidate <= 16.0)
            {
                step = candidate;
                break;
            }
        }
        // Multiplying instead of adding up the step keeps rounding errors from growing. The small
        // allowance keeps the label at the very end: 3 * 0.1 comes out slightly above 0.3.
        for (int i = 0; (double) i * step <= seconds + 1e-9; ++i)
        {
            const double t = (double) i * step;
            const float x = (float) kPlotLeft + (float) (t / seconds) * (float) kPlotWidth;
            g.setColour (kFaint.withAlpha (0.5f));
            g.drawVerticalLine ((int) x, (float) kWaveTop, (float) (kWaveTop + 2 * kWaveHeight + kWaveGap));
            g.setColour (juce::Colours::white.withAlpha (0.18f));
            g.drawVerticalLine ((int) x, (float) kSpectrumTop, (float) kSpectrumBottom);
            g.setColour (kInk);
            g.drawVerticalLine ((int) x, (float) kSpectrumBottom, (float) kSpectrumBottom + 5);
            g.drawText (secondsLabel (t), (int) x - 30, kSpectrumBottom + 7, 60, 16, juce::Justification::centred);
        }
    }

    g.setColour (kInk.withAlpha (0.7f));
    g.setFont (font (12.0f));
    g.drawText ("spectrogram of the mix, " + juce::String ((int) kFloorDb) + " .. 0 dB of full scale", kPlotLeft,
                kHeight - 24, kPlotWidth, 18, juce::Justification::centredRight);
    return image;
}

juce::Result writePicture (const juce::File& file, const juce::Image& image)
{
    return writeFileAtomically (file,
                                [&] (juce::FileOutputStream& stream)
                                {
                                    juce::PNGImageFormat png;
                                    return png.writeImageToStream (image, stream)
                                               ? juce::Result::ok()
                                               : juce::Result::fail ("cannot write the picture '"
                                                                     + file.getFullPathName() + "'");
                                });
}
} // namespace vel::render
