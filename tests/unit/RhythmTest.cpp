// The drum score and its clock: the pattern table and its loading, the
// euclid generator, the edit queue, tempo, host alignment, transport restart
// and step timing; then the processor's grid as the editor and state see it.
#include "engine/rhythm/Rhythm.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using vel::Rhythm;

// Joins the lanes in order, so with 16 steps each, lane l's step s is character l * 16 + s. Two
// such strings can be compared to see what an edit or a reload changed.
std::string lanesOf (const Rhythm& r)
{
    std::string s;
    for (int l = 0; l < vel::kDrumLanes; ++l)
        s += std::string (r.lane (l));
    return s;
}

// Steps from 1, as a drummer counts them.
std::vector<int> hitsOf (std::string_view lane)
{
    // Anything but '.' counts, so accented and plain hits are not told apart: "X..x" gives 1 and
    // 4.
    std::vector<int> steps;
    for (size_t i = 0; i < lane.size(); ++i)
        if (lane[i] != '.')
            steps.push_back (static_cast<int> (i) + 1);
    return steps;
}

// The fields in order are the tempo knob, the host's BPM, whether the host plays, its position in
// beats, and whether excite is on. With the knob at 0 the host's BPM is used.
Rhythm::Transport stopped (float rhTempo = 0.0f)
{
    return { rhTempo, 120.0, false, 0.0, false };
}

TEST (Rhythm, PatternNamesAndLanesFollowTheOptionList)
{
    // The option list is one longer than the table: its last entry, "euclid", is generated and has
    // no lanes to look up.
    ASSERT_EQ (vel::params::kPatternNames.size(), (int) Rhythm::kPatterns.size() + 1);
    EXPECT_EQ (vel::params::kPatternNames[vel::kEuclidPattern], "euclid");
    for (size_t i = 0; i < Rhythm::kPatterns.size(); ++i)
    {
        const auto& pattern = Rhythm::kPatterns[i];
        EXPECT_EQ (vel::params::kPatternNames[(int) i], juce::String (std::string (pattern.name)));
        Rhythm r;
        r.setPattern ((int) i);
        for (size_t l = 0; l < 3; ++l)
        {
            ASSERT_EQ (pattern.lanes[l].size(), 16u) << pattern.name;
            EXPECT_EQ (r.lane ((int) l), pattern.lanes[l]) << pattern.name << " lane " << l + 1;
            // npos means the lane holds nothing but accents, hits and rests.
            EXPECT_EQ (pattern.lanes[l].find_first_not_of ("Xx."), std::string_view::npos) << pattern.name;
        }
    }
    // The loop above compares the table only with what was loaded from it. These two literals pin
    // the table's own contents.
    EXPECT_EQ (Rhythm::kPatterns[4].lanes[1], "...x..X....x..X.");
    EXPECT_EQ (Rhythm::kPatterns[10].lanes[2], "x.xXx.xXx.xXx.xx");
}

TEST (Rhythm, SetPatternClampsAndKeepsEditsOnTheSameIndex)
{
    Rhythm r;
    EXPECT_EQ (r.pattern(), 0);
    r.setPattern (5);
    // Pattern 5 is set first because the clock starts on pattern 0. Without it, a -3 that was
    // ignored would look the same as one clamped to 0.
    r.setPattern (-3);
    EXPECT_EQ (r.pattern(), 0);
    EXPECT_EQ (r.lane (0), Rhythm::kPatterns[0].lanes[0]);

    // Writes the lane directly, without a queue, so the next setPattern call has an edit it could
    // destroy.
    r.applyEdit (vel::DrumGridQueue::encode (0, 1, 'X'));
    r.setPattern (0);
    EXPECT_EQ (r.at (0, 1), 'X') << "the same index must not reload the lanes";
    r.setPattern (3);
    EXPECT_EQ (r.lane (0), Rhythm::kPatterns[3].lanes[0]) << "a new index replaces edits";

    // Too large an index clamps to the last option, the generated pattern, and not to the last
    // entry of the table.
    r.setPattern (40);
    EXPECT_EQ (r.pattern(), vel::kEuclidPattern);
}

TEST (Rhythm, FirstEuclidIsTheSeedsAndTheNextDiffers)
{
    Rhythm r;
    r.setPattern (vel::kEuclidPattern);
    // Four hits over 16 steps fall 4 apart, and only the first is accented. The hats below spread
    // 9 hits the same way, with gaps of 2 or 1 that add up to 16 once the last wraps round to step
    // 2.
    EXPECT_EQ (hitsOf (r.lane (0)), (std::vector<int>{ 1, 5, 9, 13 }));
    EXPECT_EQ (r.at (0, 0), 'X');
    EXPECT_EQ (r.at (0, 4), 'x');
    EXPECT_EQ (hitsOf (r.lane (1)), (std::vector<int>{ 4, 8, 12, 16 }));
    EXPECT_EQ (hitsOf (r.lane (2)), (std::vector<int>{ 2, 4, 5, 7, 9, 11, 12, 14, 16 }));

    const auto first = lanesOf (r);
    // The detour through pattern 0 is needed because selecting the current index again reloads
    // nothing, so no new lanes would be drawn.
    r.setPattern (0);
    r.setPattern (vel::kEuclidPattern);
    EXPECT_NE (lanesOf (r), first);
    // Whatever it draws stays within its ranges: 3..5 kicks with the accent first, 2..4 snares, 5..11 hats.
    for (int round = 0; round < 20; ++round)
    {
        r.setPattern (0);
        r.setPattern (vel::kEuclidPattern);
        EXPECT_EQ (r.at (0, 0), 'X');
        EXPECT_GE (hitsOf (r.lane (0)).size(), 3u);
        EXPECT_LE (hitsOf (r.lane (0)).size(), 5u);
        EXPECT_GE (hitsOf (r.lane (1)).size(), 2u);
        EXPECT_LE (hitsOf (r.lane (1)).size(), 4u);
        EXPECT_GE (hitsOf (r.lane (2)).size(), 5u);
        EXPECT_LE (hitsOf (r.lane (2)).size(), 11u);
    }
}

TEST (Rhythm, QueueEntriesAreDecodedAndSanitised)
{
    struct Case
    {
        std::uint32_t entry;
        int lane, step;
        char expected;
    };
    // The entry for lane 3 appears three times, once for each real lane, so a wrong write shows up
    // in whichever lane it lands.
    const Case cases[] = {
        { vel::DrumGridQueue::encode (1, 2, 'X'), 1, 2, 'X' }, { vel::DrumGridQueue::encode (2, 15, 'x'), 2, 15, 'x' },
        { vel::DrumGridQueue::encode (0, 0, 'q'), 0, 0, '.' }, // not a hit
        { vel::DrumGridQueue::encode (3, 1, 'X'), 0, 1, '.' }, // lane 3 does not exist
        { vel::DrumGridQueue::encode (3, 1, 'X'), 1, 1, '.' }, { vel::DrumGridQueue::encode (3, 1, 'X'), 2, 1, '.' },
    };
    for (const auto& c : cases)
    {
        Rhythm r;
        r.setPattern (4); // "dembow": step 2 of every lane rests
        const auto before = lanesOf (r);
        vel::DrumGridQueue queue;
        ASSERT_TRUE (queue.push (c.entry));
        r.drain (queue);
        EXPECT_EQ (r.at (c.lane, c.step), c.expected) << "entry " << c.entry;
        int changed = 0;
        const auto after = lanesOf (r);
        for (size_t i = 0; i < after.size(); ++i)
            changed += after[i] != before[i];
        // At most one, not exactly one: a rejected entry changes nothing, and an accepted one may
        // write the character already there.
        EXPECT_LE (changed, 1) << "entry " << c.entry;
    }
}

TEST (Rhythm, FullQueueDropsEditsUntilDrained)
{
    vel::DrumGridQueue queue;
    // With 256 slots the loop passes over the hat lane 16 times. The last entry, i = 255, is the
    // only 'X' and lands on step 255 % 16 = 15, overwriting the 'x' of earlier passes, so the
    // result also proves that entries are applied in order.
    for (int i = 0; i < vel::kDrumQueueSize; ++i)
        ASSERT_TRUE (queue.push (vel::DrumGridQueue::encode (2, i % 16, i == 255 ? 'X' : 'x')));
    EXPECT_FALSE (queue.push (vel::DrumGridQueue::encode (2, 0, '.')));

    Rhythm r;
    r.setPattern (4);
    r.drain (queue);
    // The dropped rest never arrives; the last accepted edit (step 15 'X') does.
    EXPECT_EQ (r.lane (2), "xxxxxxxxxxxxxxxX");
    // Draining frees the slots, so the same rest that was refused above is now accepted and takes
    // effect.
    EXPECT_TRUE (queue.push (vel::DrumGridQueue::encode (2, 0, '.')));
    r.drain (queue);
    EXPECT_EQ (r.at (2, 0), '.');
}

TEST (Rhythm, TempoComesFromTheKnobOrTheHostWithinItsRange)
{
    struct Case
    {
        float rhTempo;
        double hostBpm;
        double expected;
    };
    // Close to 0 the knob hands over to the host, whose BPM is clamped to 30..300. From 0.01 up
    // the knob sets 50 + 170 * rhTempo: 0.01 gives 51.7, 0.5 gives 135 and 1 gives 220, whatever
    // the host says.
    const Case cases[] = {
        { 0.0f, 400.0, 300.0 }, { 0.0f, 20.0, 30.0 },  { 0.005f, 97.0, 97.0 },
        { 0.01f, 97.0, 51.7 },  { 1.0f, 97.0, 220.0 }, { 0.5f, 400.0, 135.0 },
    };
    for (const auto& c : cases)
    {
        Rhythm r;
        r.updateClock ({ c.rhTempo, c.hostBpm, false, 0.0, false });
        EXPECT_NEAR (r.tempo(), c.expected, 1e-4) << "rhTempo " << c.rhTempo << " host " << c.hostBpm;
    }
}

TEST (Rhythm, HostStartAtBeatTwoFiresStepEightAtOnce)
{
    Rhythm r;
    r.setPattern (0); // "four": step 8 (from 0) holds the accented kick
    // There are four steps to a beat, so beat 2 is step 2 * 4 = 8. The first chunk after the jump
    // must fire that step rather than wait for the next boundary.
    r.updateClock ({ 0.0f, 120.0, true, 2.0, false });
    const auto t = r.step (true, vel::kChunk);
    EXPECT_EQ (r.lastStep(), 8);
    EXPECT_EQ (r.currentStep(), 8);
    // hits is a bit mask with lane 0 in bit 0, so 1 means the kick alone.
    EXPECT_EQ (t.hits, 1);
    EXPECT_FLOAT_EQ (t.velocity[0], 1.0f);
}

TEST (Rhythm, StoppedTransportWithExciteOffHoldsTheClock)
{
    Rhythm r;
    // The knob gives 135 BPM, so the clock has a tempo to run at; only the stopped host and excite
    // being off hold it.
    r.updateClock (stopped (0.5f));
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (r.step (false, vel::kChunk).hits, 0);
    EXPECT_EQ (r.stepPosition(), 0.0);
    // -1 means no step has fired yet. This is what lets step 0 sound when the clock resumes.
    EXPECT_EQ (r.lastStep(), -1);

    // Excite on: it resumes from where it stood, step 0 first.
    const auto t = r.step (true, vel::kChunk);
    EXPECT_EQ (r.lastStep(), 0);
    EXPECT_EQ (t.hits, 1); // "four" step 1: the kick alone
}

TEST (Rhythm, OwnTempoRestartsWithTheTransport)
{
    Rhythm r;
    Rhythm::Transport t{ 0.5f, 120.0, false, 0.0, true };
    r.updateClock (t);
    for (int i = 0; i < 500; ++i)
        (void) r.step (true, vel::kChunk);
    // The clock must be past step 0 first, or keeping its place could not be told from a restart.
    ASSERT_GT (r.lastStep(), 0);

    // Transport starts while excite is on: the pattern keeps its place.
    t.hostPlaying = true;
    r.updateClock (t);
    EXPECT_GT (r.stepPosition(), 1.0);

    // Stopped, excite off, then started: back to step 0.
    t.hostPlaying = false;
    t.touchOn = false;
    // The stop needs its own update. A restart is recognised by the change from stopped to
    // playing, and the next call can only see that if this one recorded the stop.
    r.updateClock (t);
    t.hostPlaying = true;
    r.updateClock (t);
    EXPECT_EQ (r.stepPosition(), 0.0);
    // lastStep is cleared along with the position; otherwise step 0 could be taken for one already
    // played.
    EXPECT_EQ (r.lastStep(), -1);
    (void) r.step (true, vel::kChunk);
    EXPECT_EQ (r.currentStep(), 0);
}

TEST (Rhythm, StepsLandWithinOneRenderChunkAtThreeHundredBpmWithNoneSkipped)
{
    // Each sixteenth lasts 48000 * 60 / 300 / 4 = 2400 samples.
    for (const int chunk : { 24, 17, 1 })
    {
        Rhythm r;
        // A hat on every step makes each step visible in hits, so a skipped one breaks the count.
        r.setPattern (8); // "motorik": hats on every step
        long long sample = 0;
        int expectedStep = 0;
        // The number of chunks is scaled so that every chunk size covers about 72000 samples, or
        // 30 steps. 17 does not divide 2400, so there the step boundaries fall inside chunks.
        for (int c = 0; c < 3000 * 24 / chunk; ++c)
        {
            r.updateClock ({ 0.0f, 300.0, false, 0.0, true });
            const auto t = r.step (true, chunk);
            if (t.hits != 0)
            {
                // expectedStep runs past 15 here, so lastStep counts on from bar to bar and does
                // not wrap at 16.
                EXPECT_EQ (r.lastStep(), expectedStep) << "chunk " << chunk;
                const long long due = 2400LL * expectedStep;
                EXPECT_GE (sample, due);
                // sample is the start of the chunk, so a step may be reported up to one chunk late
                // but never early.
                EXPECT_LE (sample - due, chunk) << "step " << expectedStep << " chunk " << chunk;
                EXPECT_TRUE (t.hits & 4);
                ++expectedStep;
            }
            sample += chunk;
        }
        // Rounds up, because a step is due at the start of each 2400 samples: 72000 samples hold
        // steps 0 to 29, which makes 30.
        EXPECT_EQ (expectedStep, static_cast<int> ((sample + 2399) / 2400)) << "chunk " << chunk;
    }
}

TEST (Rhythm, AccentAndHitVelocitiesPerLane)
{
    Rhythm r;
    r.setPattern (10); // "hats": step 4 (from 1) accented, step 1 plain
    // The edits give the kick and snare the same plain hit on step 1 and accent on step 4 as the
    // hats, so all three lanes can be compared at once.
    r.applyEdit (vel::DrumGridQueue::encode (0, 0, 'x'));
    r.applyEdit (vel::DrumGridQueue::encode (1, 0, 'x'));
    r.applyEdit (vel::DrumGridQueue::encode (0, 3, 'X'));
    r.applyEdit (vel::DrumGridQueue::encode (1, 3, 'X'));
    r.updateClock ({ 0.0f, 120.0, true, 0.0, false });
    auto t = r.step (true, 1);
    // All three lanes sound: 1 + 2 + 4 = 7. A plain hat is softer than a plain kick or snare,
    // while accents are 1.0 on every lane.
    EXPECT_EQ (t.hits, 7);
    EXPECT_FLOAT_EQ (t.velocity[0], 0.6f);
    EXPECT_FLOAT_EQ (t.velocity[1], 0.6f);
    EXPECT_FLOAT_EQ (t.velocity[2], 0.5f);
    // Beat 0.75 is step 0.75 * 4 = 3, counted from 0. The later jump back to beat 0.25 checks that
    // the host's position is also followed backwards.
    r.updateClock ({ 0.0f, 120.0, true, 0.75, false });
    t = r.step (true, 1);
    EXPECT_EQ (r.currentStep(), 3);
    EXPECT_EQ (t.hits, 7);
    for (float v : t.velocity)
        EXPECT_FLOAT_EQ (v, 1.0f);
    r.updateClock ({ 0.0f, 120.0, true, 0.25, false });
    t = r.step (true, 1);
    EXPECT_EQ (t.hits, 0) << "step 2 of every lane rests";
}

// The processor: the published grid as the editor and the state document see it.
void runBlocks (VelmoraProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        // processBlock writes its output into the same buffer, so it is cleared to give each block
        // silent input.
        buffer.clear();
        p.processBlock (buffer, midi);
    }
}

void setPattern (VelmoraProcessor& p, int index)
{
    auto* parameter = p.getParameters().getParameter (vel::params::id::rhPattern);
    // The host-side setter takes a value in 0..1, so the index is normalised first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

TEST (RhythmGrid, ProcessorPublishesLanesAndTakesEdits)
{
    VelmoraProcessor p;
    p.prepareToPlay (48000.0, 256);
    const std::string four = std::string (Rhythm::kPatterns[0].lanes[0]) + std::string (Rhythm::kPatterns[0].lanes[1])
                             + std::string (Rhythm::kPatterns[0].lanes[2]);
    // The grid must be readable after prepareToPlay alone, before any block has run.
    EXPECT_EQ (p.drumGridText().toStdString(), four);

    // The editor's edit shows at once and reaches the lanes with the next render chunk.
    EXPECT_TRUE (p.setDrumStep (2, 0, 'X'));
    EXPECT_EQ (p.drumGridAt (2, 0), 'X');
    // Lane 3 and step 16 are the first values past the ends. Both ways in must refuse them.
    EXPECT_FALSE (p.setDrumStep (3, 0, 'X'));
    EXPECT_FALSE (p.queueDrumEdit (0, 16, 'X'));
    runBlocks (p, 1);
    EXPECT_EQ (p.getEngine().rhythm.at (2, 0), 'X');

    // A restored state: the pattern first, then the saved grid, which wins.
    const std::string saved = std::string (Rhythm::kPatterns[5].lanes[0]) + std::string (Rhythm::kPatterns[5].lanes[1])
                              + std::string (Rhythm::kPatterns[5].lanes[2]);
    setPattern (p, 4);
    // The order matters: loading a new pattern replaces all lanes, so the grid's edits have to
    // land after the load or they would be lost.
    p.queueDrumGrid (juce::String (saved));
    runBlocks (p, 20); // long enough for the 64th-chunk republish
    // The saved lanes belong to pattern 5, yet the selection stays at 4: edits change the lanes,
    // not the index.
    EXPECT_EQ (p.getEngine().rhythm.pattern(), 4);
    EXPECT_EQ (p.drumGridText().toStdString(), saved);
}
} // namespace
