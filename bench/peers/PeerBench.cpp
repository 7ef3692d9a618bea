// What Velmora costs beside the effects it shares a track with: the built
// VST3 and LV2 and a few of Debian's LV2 reverbs, hosted the same way through
// JUCE's plug-in hosting in one run, fed the same stereo noise. For each
// configuration it prints CPU seconds per audio second (best of several
// repeats, every instance of every configuration taking turns so a busy
// machine slows all alike) and Velmora's cost as a ratio to each peer's.
//
// velmora_peer_bench --vst3 <Velmora.vst3> --lv2 <Velmora.lv2> [--lv2-uri <uri>]
//                    [--seconds S] [--repeats N] [--only TEXT]
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
enum class Format
{
    vst3,
    lv2
};

struct Plugin
{
    const char* label;
    Format format;
    juce::String location; // the VST3 bundle, or the LV2 URI
    bool ours;
};

// A parameter set by the text a host shows for it. JUCE's LV2 host shows
// and reads a float port as a bare number, so a float also names its number.
struct Setting
{
    const char* parameter;
    const char* text;
    const char* number = nullptr; // for LV2, where text is not a number

    [[nodiscard]] const char* textFor (Format format) const
    {
        return format == Format::lv2 && number != nullptr ? number : text;
    }
};

struct Configuration
{
    std::string name;
    double rate;
    int block;
    std::vector<Setting> settings; // Velmora's only; the peers keep their defaults
    const char* program = nullptr; // Velmora's program by name, or none
    // Velmora's LFO assignments ("target:lfo" tokens in modulation-target
    // order, as the plug-in writes them), restored through its state.
    const char* lfoAssign = nullptr;
};

std::vector<Configuration> configurations()
{
    std::vector<Configuration> list = {
        { "default patch", 48000.0, 512, {} },
        { "pipes, reverb on (30%, its default)", 48000.0, 512, { { "model", "pipes" } } },
        { "default patch at 44.1 kHz", 44100.0, 512, {} },
        // Programs apply their patches through setCurrentProgram.
        { "program init", 48000.0, 512, {}, "init" },
        { "program antwerp", 48000.0, 512, {}, "antwerp" },
        { "program dallas", 48000.0, 512, {}, "dallas" },
        // Everything at once: pipes (24 modes a voice); bacterio after the
        // resonators with all six grains sounding (one starts every 31 ms and
        // would last 0.55 s, so each slot is taken again long before its grain
        // ends); the reverb at its default; four LFOs at 200 Hz, which cut the
        // control chunk to 8 samples, on targets read every chunk that never
        // switch a stage off (not the grain knobs, which would thin the cloud).
        { "worst case: pipes, six grains post, reverb 30%, four LFOs at 200 Hz",
          48000.0,
          512,
          { { "model", "pipes" },
            { "excite mode", "bacterio" },
            { "excite placement", "post" },
            { "excite on", "On" },
            { "grain rate", "32 hz", "1" },
            { "grain", "smooth 0.55 s", "0.75" },
            { "lfo 1a rate", "200 hz", "1" },
            { "lfo 2a rate", "200 hz", "1" },
            { "lfo 1b rate", "200 hz", "1" },
            { "lfo 2b rate", "200 hz", "1" } },
          nullptr,
          "tone:1 decay:2 position:3 inFilter:4 reverbTime:4" },
    };
    for (const int block : { 32, 64, 128, 256, 1024, 2048, 4096 })
        list.push_back ({ "block " + std::to_string (block), 48000.0, block, {} });
    return list;
}

//==============================================================================
juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}

juce::LV2PluginFormat& lv2Format()
{
    static juce::LV2PluginFormat format;
    return format;
}

std::unique_ptr<juce::AudioPluginInstance> load (const Plugin& plugin, double rate, int block, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    juce::AudioPluginFormat& format = plugin.format == Format::vst3
                                          ? static_cast<juce::AudioPluginFormat&> (vst3Format())
                                          : static_cast<juce::AudioPluginFormat&> (lv2Format());
    format.findAllTypesForFile (types, plugin.location);
    if (types.isEmpty())
    {
        error = "not found";
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], rate, block, error);
}

double processSeconds()
{
    timespec t{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1.0e-9;
}

class Noise
{
public:
    explicit Noise (int length)
        : samples (2, length)
    {
        std::minstd_rand random (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                samples.setSample (c, i, dist (random));
    }

    // The next block of the cycled noise into every channel of buffer.
    void fill (juce::AudioBuffer<float>& buffer, int& position) const
    {
        const int n = buffer.getNumSamples();
        if (position + n > samples.getNumSamples())
            position = 0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, samples, c % 2, position, n);
        position += n;
    }

private:
    juce::AudioBuffer<float> samples;
};

// A session's transport rolling at 120 bpm in 4/4 from the start, the same
// for every plug-in. Without one each hosting format makes up its own (one
// sends a stopped transport, the other none), so whatever follows the host's
// beat (drums following the host, grains and LFOs synced to it) ran in one
// format and not the other, and a program's cost depended on the format.
class RollingTransport final : public juce::AudioPlayHead
{
public:
    explicit RollingTransport (double sampleRate)
        : rate (sampleRate)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double> (samples) / rate;
        info.setIsPlaying (true);
        info.setBpm (kBpm);
        info.setTimeSignature (TimeSignature{});
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (seconds * kBpm / 60.0);
        return info;
    }

    void advance (int n) noexcept { samples += n; }

private:
    static constexpr double kBpm = 120.0;
    double rate;
    juce::int64 samples = 0;
};

struct Running
{
    const Configuration* configuration = nullptr;
    const Plugin* plugin = nullptr;
    std::unique_ptr<RollingTransport> transport; // declared first: the instance points to it until it goes
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    int position = 0;
    double best = 0.0; // CPU seconds per audio second
};

// Runs seconds of noise through the instance and returns the CPU time it
// took. The clock is read around the whole run: a process CPU-time read is a
// system call that sums every thread, and read around each block it cost
// about 0.7 us, which at 32-sample blocks was more than a small plug-in's
// whole cost. What the loop spends filling the buffer is measured the same
// way without the plug-in and taken off.
double run (Running& r, const Noise& noise, double rate, double seconds)
{
    juce::MidiBuffer midi;
    const int block = r.buffer.getNumSamples();
    const auto blocks = static_cast<int> (seconds * rate / block);

    int position = r.position;
    const double fillStart = processSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        noise.fill (r.buffer, position);
        midi.clear();
    }
    const double filling = processSeconds() - fillStart;

    const double start = processSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        noise.fill (r.buffer, r.position);
        midi.clear();
        r.instance->processBlock (r.buffer, midi);
        r.transport->advance (block);
    }
    return std::max (0.0, processSeconds() - start - filling);
}

// A program by its name. JUCE's LV2 host numbers a plug-in's presets in the
// order lilv lists them, which changes as the world loads more state: with
// several instances loaded, number 1 was "dallas" in one and "init" in the
// next, so choosing by number ran another program than the one named.
bool selectProgram (juce::AudioPluginInstance& instance, const char* name)
{
    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == name)
        {
            instance.setCurrentProgram (i);
            return true;
        }
    return false;
}

bool apply (juce::AudioPluginInstance& instance, const Setting& setting, Format format)
{
    for (auto* parameter : instance.getParameters())
    {
        if (parameter->getName (256) != setting.parameter)
            continue;
        parameter->setValueNotifyingHost (parameter->getValueForText (setting.textFor (format)));
        return true;
    }
    return false;
}

//==============================================================================
// Velmora's state is JUCE's binary XML: a magic number, the text's length,
// the UTF-8 text and a 0. Lets edit change the document and writes it back
// in place, keeping whatever follows the block.
bool editBinaryXml (juce::MemoryBlock& data, const std::function<void (juce::XmlElement&)>& edit)
{
    const auto size = static_cast<int> (data.getSize());
    auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), size);
    if (xml == nullptr)
        return false;
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto end = std::min (9 + juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (size));

    edit (*xml);
    juce::MemoryBlock rewritten;
    juce::AudioProcessor::copyXmlToBinary (*xml, rewritten);
    rewritten.append (bytes + end, static_cast<size_t> (size) - end);
    data = rewritten;
    return true;
}

// Finds Velmora's state document inside the state blob a host format gives
// for an instance, lets edit change it and puts it back; false when the blob
// holds no such document.
bool editOurState (Format format, juce::MemoryBlock& blob, const std::function<void (juce::XmlElement&)>& edit)
{
    juce::MemoryBlock ours;
    if (format == Format::vst3)
    {
        // JUCE's VST3 host: binary XML "VST3PluginState" whose "IComponent"
        // child holds the component's stream as MemoryBlock base64 text. JUCE's
        // VST3 wrapper writes our block first and its private data (bypass,
        // found from the stream's end) after it.
        auto outer = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
        auto* component = outer != nullptr ? outer->getChildByName ("IComponent") : nullptr;
        if (component == nullptr || ! ours.fromBase64Encoding (component->getAllSubText())
            || ! editBinaryXml (ours, edit))
            return false;
        component->deleteAllTextElements();
        component->addTextElement (ours.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*outer, blob);
        return true;
    }

    // JUCE's LV2 host: a lilv state in Turtle. JUCE's LV2 wrapper stores our
    // block as one string literal of MemoryBlock base64 text ("size.chars")
    // under the property <plug-in URI:StateString>.
    const auto turtle = blob.toString();
    const int property = turtle.indexOf (":StateString>");
    const int open = property < 0 ? -1 : turtle.indexOfChar (property, '"');
    const int close = open < 0 ? -1 : turtle.indexOfChar (open + 1, '"');
    if (close < 0 || ! ours.fromBase64Encoding (turtle.substring (open + 1, close)) || ! editBinaryXml (ours, edit))
        return false;
    const auto rewritten = turtle.replaceSection (open + 1, close - open - 1, ours.toBase64Encoding());
    blob.replaceAll (rewritten.toRawUTF8(), rewritten.getNumBytesAsUTF8());
    return true;
}

// Gives the instance these LFO assignments the way a host restores a
// session: its state, with lfoAssign changed in our document, set back.
// Returns what the instance's state holds afterwards, or why it could not.
juce::String restoreAssignments (juce::AudioPluginInstance& instance, Format format, const juce::String& lfoAssign)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    if (! editOurState (format, blob, [&] (juce::XmlElement& state) { state.setAttribute ("lfoAssign", lfoAssign); }))
        return "(no Velmora state in the host's blob)";
    instance.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    juce::String restored = "(no Velmora state in the host's blob after restoring)";
    instance.getStateInformation (blob);
    editOurState (format, blob, [&] (juce::XmlElement& state) { restored = state.getStringAttribute ("lfoAssign"); });
    return restored;
}

struct Result
{
    std::string configuration;
    std::string plugin;
    double cost;
};

// Every configuration's instances exist together and take turns, repeat
// after repeat, so a machine that slows down or speeds up during the run
// affects every figure alike and the ratios between them hold.
std::vector<Result> measure (const std::vector<Configuration>& configurations, const std::vector<Plugin>& plugins,
                             const Noise& noise, double seconds, int repeats)
{
    std::vector<Running> running;
    for (const auto& c : configurations)
        for (const auto& plugin : plugins)
        {
            juce::String error;
            Running r;
            r.configuration = &c;
            r.plugin = &plugin;
            r.instance = load (plugin, c.rate, c.block, error);
            if (r.instance == nullptr)
            {
                std::printf ("%s: %s could not be loaded: %s\n", c.name.c_str(), plugin.label, error.toRawUTF8());
                continue;
            }
            r.transport = std::make_unique<RollingTransport> (c.rate);
            r.instance->setPlayHead (r.transport.get());
            if (plugin.ours)
            {
                if (c.program != nullptr && ! selectProgram (*r.instance, c.program))
                    std::printf ("%s: %s has no program %s\n", c.name.c_str(), plugin.label, c.program);
                for (const auto& setting : c.settings)
                    if (! apply (*r.instance, setting, plugin.format))
                        std::printf ("%s: %s has no parameter %s\n", c.name.c_str(), plugin.label, setting.parameter);
            }
            r.instance->prepareToPlay (c.rate, c.block);
            const int channels =
                std::max (r.instance->getTotalNumInputChannels(), r.instance->getTotalNumOutputChannels());
            r.buffer.setSize (channels, c.block);
            run (r, noise, c.rate, 1.0); // past the first ring-up and any lazy set-up
            // Both hosts hand parameter changes over in processBlock, so only
            // after a run does the state the plug-in gives hold the settings;
            // the second run lets the LFOs and the grain cloud settle.
            if (plugin.ours && c.lfoAssign != nullptr)
            {
                const auto restored = restoreAssignments (*r.instance, plugin.format, c.lfoAssign);
                if (restored != c.lfoAssign)
                    std::printf ("%s: %s holds lfoAssign \"%s\", not \"%s\"\n", c.name.c_str(), plugin.label,
                                 restored.toRawUTF8(), c.lfoAssign);
                run (r, noise, c.rate, 1.0);
            }
            if (plugin.ours)
                for (const auto& setting : c.settings)
                    for (auto* parameter : r.instance->getParameters())
                        if (parameter->getName (256) == setting.parameter
                            && ! parameter->getCurrentValueAsText().startsWithIgnoreCase (
                                setting.textFor (plugin.format)))
                            std::printf ("%s: %s shows %s = %s, not %s\n", c.name.c_str(), plugin.label,
                                         setting.parameter, parameter->getCurrentValueAsText().toRawUTF8(),
                                         setting.textFor (plugin.format));
            running.push_back (std::move (r));
        }

    for (int repeat = 0; repeat < repeats; ++repeat)
        for (auto& r : running)
        {
            const double perSecond = run (r, noise, r.configuration->rate, seconds) / seconds;
            r.best = repeat == 0 ? perSecond : std::min (r.best, perSecond);
        }

    std::vector<Result> results;
    for (const auto& c : configurations)
    {
        std::printf ("\n%s (%.1f kHz, %d-sample blocks)\n", c.name.c_str(), c.rate / 1000.0, c.block);
        std::printf ("  %-24s %14s", "plug-in", "CPU s/audio s");
        std::vector<const Running*> ours;
        for (const auto& r : running)
            if (r.configuration == &c && r.plugin->ours)
            {
                ours.push_back (&r);
                std::printf ("  %14s", (std::string (r.plugin->label) + " x").c_str());
            }
        std::printf ("\n");

        for (const auto& r : running)
        {
            if (r.configuration != &c)
                continue;
            std::printf ("  %-24s %14.5f", r.plugin->label, r.best);
            if (! r.plugin->ours)
                for (const auto* o : ours)
                    std::printf ("  %14.2f", o->best / r.best);
            std::printf ("\n");
            results.push_back ({ c.name, r.plugin->label, r.best });
        }
    }

    for (auto& r : running)
        r.instance->releaseResources();
    return results;
}

double costOf (const std::vector<Result>& results, const std::string& configuration, const std::string& plugin)
{
    for (const auto& r : results)
        if (r.configuration == configuration && r.plugin == plugin)
            return r.cost;
    return 0.0;
}

// Velmora's cost per sample across block sizes, and what the rate bridge adds.
void summarise (const std::vector<Result>& results, const std::vector<Plugin>& plugins)
{
    for (const auto& plugin : plugins)
    {
        if (! plugin.ours)
            continue;
        double lowest = 0.0, highest = 0.0;
        std::string sweep;
        for (const int block : { 32, 64, 128, 256, 512, 1024, 2048, 4096 })
        {
            const auto name = block == 512 ? std::string ("default patch") : "block " + std::to_string (block);
            const double cost = costOf (results, name, plugin.label);
            if (cost <= 0.0)
                continue;
            lowest = lowest == 0.0 ? cost : std::min (lowest, cost);
            highest = std::max (highest, cost);
            sweep += "  " + std::to_string (block) + ": " + juce::String (cost, 5).toStdString();
        }
        std::printf ("\n%s\n", plugin.label);
        if (lowest > 0.0)
            std::printf ("  block sizes at 48 kHz:%s\n  highest / lowest cost per sample: %.2f\n", sweep.c_str(),
                         highest / lowest);
        const double at48 = costOf (results, "default patch", plugin.label);
        const double at44 = costOf (results, "default patch at 44.1 kHz", plugin.label);
        if (at48 > 0.0 && at44 > 0.0)
            std::printf ("  44.1 kHz against 48 kHz, per audio second: %+.1f%%\n", (at44 / at48 - 1.0) * 100.0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String vst3, lv2, lv2Uri = "urn:vorla:velmora", only;
    double seconds = 2.0;
    int repeats = 5;
    for (int i = 1; i + 1 < argc; ++i)
    {
        const std::string flag = argv[i];
        if (flag == "--vst3")
            vst3 = argv[++i];
        else if (flag == "--lv2")
            lv2 = argv[++i];
        else if (flag == "--lv2-uri")
            lv2Uri = argv[++i];
        else if (flag == "--seconds")
            seconds = std::max (0.1, juce::String (argv[++i]).getDoubleValue());
        else if (flag == "--repeats")
            repeats = std::max (1, juce::String (argv[++i]).getIntValue());
        else if (flag == "--only")
            only = argv[++i];
    }
    if (vst3.isEmpty() && lv2.isEmpty())
    {
        std::fprintf (stderr,
                      "usage: %s --vst3 <Velmora.vst3> --lv2 <Velmora.lv2> [--lv2-uri <uri>] [--seconds S] "
                      "[--repeats N] [--only TEXT]\n",
                      argv[0]);
        return 1;
    }

    // JUCE's LV2 host sees the system's bundles but ignores LV2_PATH: the
    // built bundle's folder has to be searched before its URI resolves.
    if (lv2.isNotEmpty())
        lv2Format().searchPathsForPlugins (
            juce::FileSearchPath (juce::File (lv2).getParentDirectory().getFullPathName()), true, false);

    std::vector<Plugin> plugins;
    if (vst3.isNotEmpty())
        plugins.push_back ({ "Velmora VST3", Format::vst3, vst3, true });
    if (lv2.isNotEmpty())
        plugins.push_back ({ "Velmora LV2", Format::lv2, lv2Uri, true });
    plugins.push_back ({ "Calf Reverb", Format::lv2, "http://calf.sourceforge.net/plugins/Reverb", false });
    plugins.push_back ({ "Dragonfly Plate", Format::lv2, "urn:dragonfly:plate", false });
    plugins.push_back ({ "Dragonfly Hall", Format::lv2, "https://github.com/michaelwillis/dragonfly-reverb", false });
    plugins.push_back ({ "MDA Ambience", Format::lv2, "http://drobilla.net/plugins/mda/Ambience", false });

    std::printf ("CPU seconds per audio second, best of %d runs of %.1f s of stereo noise each;\n"
                 "a column \"Velmora ... x\" is Velmora's cost divided by that peer's.\n",
                 repeats, seconds);

    std::vector<Configuration> chosen;
    for (const auto& c : configurations())
        if (only.isEmpty() || juce::String (c.name).containsIgnoreCase (only))
            chosen.push_back (c);

    const Noise noise (192000);
    summarise (measure (chosen, plugins, noise, seconds, repeats), plugins);
    return 0;
}
