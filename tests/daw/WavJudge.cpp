// Judges the files a DAW exported through the plug-in, standing alone so
// the DAW test needs nothing but the compiler's library.
//
//   velmora_wav_judge [--window MS] [--within DB] [--samples-below DB] A.wav B.wav
//       both finite and not silent, and alike: their levels over windows of
//       MS milliseconds (default 20) within DB decibels (default 1) wherever
//       A is within 40 dB of its loudest window; with --samples-below also
//       sample for sample, the difference at least that far below A's level.
//   velmora_wav_judge --differ [--window MS] [--by DB] A.wav B.wav
//       both finite and not silent, and clearly different renders: their
//       levels over windows of MS milliseconds apart by more than DB decibels
//       (default 6) somewhere A or B is within 40 dB of its loudest window.
//       Levels, not samples: two renders of one setting with the reverb on
//       differ sample for sample as much as two settings may.
// Reads 16-, 24- and 32-bit integer and 32-bit float WAV. Exits 0 when the
// files pass, 1 when they do not, 2 when one cannot be read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct Wav
{
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved
};

std::uint32_t le32 (const unsigned char* p)
{
    return (std::uint32_t) p[0] | (std::uint32_t) p[1] << 8 | (std::uint32_t) p[2] << 16 | (std::uint32_t) p[3] << 24;
}

std::uint16_t le16 (const unsigned char* p)
{
    return static_cast<std::uint16_t> (p[0] | p[1] << 8);
}

bool read (const char* path, Wav& wav, std::string& error)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> d ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "WAVE", 4) != 0)
    {
        error = "not a WAV file";
        return false;
    }

    int format = 0, bits = 0;
    size_t pos = 12;
    while (pos + 8 <= d.size())
    {
        const size_t size = le32 (d.data() + pos + 4);
        const unsigned char* body = d.data() + pos + 8;
        if (pos + 8 + size > d.size())
            break;
        if (std::memcmp (d.data() + pos, "fmt ", 4) == 0 && size >= 16)
        {
            format = le16 (body);
            wav.channels = le16 (body + 2);
            wav.rate = static_cast<int> (le32 (body + 4));
            bits = le16 (body + 14);
            if (format == 0xfffe && size >= 26)
                format = le16 (body + 24); // the sub-format's first two bytes
        }
        else if (std::memcmp (d.data() + pos, "data", 4) == 0 && wav.channels > 0)
        {
            const size_t bytes = (size_t) bits / 8;
            if (! ((format == 3 && bits == 32) || (format == 1 && (bits == 16 || bits == 24 || bits == 32))))
            {
                error = "unsupported sample format " + std::to_string (format) + "/" + std::to_string (bits);
                return false;
            }
            for (size_t i = 0; i + bytes <= size; i += bytes)
            {
                const unsigned char* s = body + i;
                float v = 0.0f;
                if (format == 3)
                {
                    const std::uint32_t u = le32 (s);
                    std::memcpy (&v, &u, 4);
                }
                else if (bits == 16)
                    v = static_cast<float> (static_cast<std::int16_t> (le16 (s))) / 32768.0f;
                else if (bits == 24)
                {
                    // The three bytes in the top of a word, shifted down with their sign.
                    const auto word =
                        (std::uint32_t) s[0] << 8 | (std::uint32_t) s[1] << 16 | (std::uint32_t) s[2] << 24;
                    v = static_cast<float> (static_cast<std::int32_t> (word) >> 8) / 8388608.0f;
                }
                else
                    v = static_cast<float> (static_cast<double> (static_cast<std::int32_t> (le32 (s))) / 2147483648.0);
                wav.samples.push_back (v);
            }
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    error = "no audio data";
    return false;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * static_cast<double> (x[i]);
    return to > from ? std::sqrt (sum / static_cast<double> (to - from)) : 0.0;
}

double decibels (double level)
{
    return 20.0 * std::log10 (std::max (level, 1.0e-12));
}

// Levels of all channels together over consecutive windows.
std::vector<double> windowLevels (const Wav& wav, double windowMs)
{
    const size_t window = (size_t) std::max (1.0, wav.rate * windowMs / 1000.0) * (size_t) wav.channels;
    std::vector<double> levels;
    for (size_t from = 0; from + window <= wav.samples.size(); from += window)
        levels.push_back (decibels (rms (wav.samples, from, from + window)));
    return levels;
}

// The largest level difference over the windows where a (or b too, when
// asked) is within 40 dB of its loudest window.
double worstLevelDifference (const std::vector<double>& a, const std::vector<double>& b, bool whereEitherSounds)
{
    const double loudestA = a.empty() ? 0.0 : *std::max_element (a.begin(), a.end());
    const double loudestB = b.empty() ? 0.0 : *std::max_element (b.begin(), b.end());
    double worst = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] > loudestA - 40.0 || (whereEitherSounds && b[k] > loudestB - 40.0))
            worst = std::max (worst, std::abs (a[k] - b[k]));
    return worst;
}

// Finite and not silent; prints what it saw.
bool sound (const char* path, const Wav& wav)
{
    size_t nonFinite = 0;
    float peak = 0.0f;
    for (const float v : wav.samples)
    {
        if (! std::isfinite (v))
            ++nonFinite;
        else
            peak = std::max (peak, std::abs (v));
    }
    const double level = rms (wav.samples, 0, wav.samples.size());
    std::printf ("%s: %d channels at %d Hz, %.2f s, peak %.4f, level %.1f dBFS, %zu samples not finite\n", path,
                 wav.channels, wav.rate,
                 static_cast<double> (wav.samples.size()) / std::max (1, wav.channels) / std::max (1, wav.rate),
                 static_cast<double> (peak), decibels (level), nonFinite);
    if (nonFinite > 0)
        std::printf ("FAILED: %s has samples that are not finite\n", path);
    if (level < 1.0e-4)
        std::printf ("FAILED: %s is silent\n", path);
    return nonFinite == 0 && level >= 1.0e-4;
}
} // namespace

int main (int argc, char** argv)
{
    bool differ = false;
    double windowMs = 20.0, withinDb = 1.0, samplesBelowDb = 0.0, byDb = 6.0;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--differ")
            differ = true;
        else if (arg == "--window" && hasValue)
            windowMs = std::max (1.0, std::atof (argv[++i]));
        else if (arg == "--within" && hasValue)
            withinDb = std::atof (argv[++i]);
        else if (arg == "--by" && hasValue)
            byDb = std::atof (argv[++i]);
        else if (arg == "--samples-below" && hasValue)
            samplesBelowDb = std::atof (argv[++i]);
        else
            paths.push_back (argv[i]);
    }
    if (paths.size() != 2)
    {
        std::fprintf (
            stderr,
            "usage: %s [--window MS] [--within DB] [--samples-below DB] | --differ [--window MS] [--by DB]  A.wav B.wav\n",
            argv[0]);
        return 2;
    }

    Wav a, b;
    std::string error;
    if (! read (paths[0], a, error) || ! read (paths[1], b, error))
    {
        std::printf ("FAILED: cannot read %s: %s\n", a.samples.empty() ? paths[0] : paths[1], error.c_str());
        return 2;
    }

    bool ok = sound (paths[0], a);
    ok = sound (paths[1], b) && ok;
    if (a.channels != b.channels || a.rate != b.rate || a.samples.size() != b.samples.size())
    {
        std::printf ("FAILED: the files differ in channels, rate or length\n");
        return 1;
    }
    if (! ok)
        return 1;

    std::vector<float> difference (a.samples.size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = a.samples[i] - b.samples[i];
    const double level = rms (a.samples, 0, a.samples.size());
    const double apart = decibels (rms (difference, 0, difference.size())) - decibels (level);
    if (rms (difference, 0, difference.size()) == 0.0)
        std::printf ("difference: none, the files are identical\n");
    else
        std::printf ("difference: %.1f dB against the first file's level\n", apart);

    const auto levelsA = windowLevels (a, windowMs);
    const auto levelsB = windowLevels (b, windowMs);
    if (differ)
    {
        const double worst = worstLevelDifference (levelsA, levelsB, true);
        std::printf ("%.0f ms levels: apart by up to %.2f dB\n", windowMs, worst);
        if (worst <= byDb)
        {
            std::printf ("FAILED: the renders are alike, the settings did not reach the plug-in\n");
            return 1;
        }
        return 0;
    }

    const double worst = worstLevelDifference (levelsA, levelsB, false);
    std::printf ("%.0f ms levels: within %.2f dB\n", windowMs, worst);
    if (worst > withinDb)
    {
        std::printf ("FAILED: the levels differ by more than %.2f dB\n", withinDb);
        ok = false;
    }
    if (samplesBelowDb < 0.0 && apart > samplesBelowDb)
    {
        std::printf ("FAILED: the renders differ sample for sample by more than %.1f dB\n", samplesBelowDb);
        ok = false;
    }
    return ok ? 0 : 1;
}
