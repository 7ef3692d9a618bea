// The state document hosts save and restore: its text forms, a full round
// trip, documents from older versions, documents that must change nothing,
// and the drum grid arriving only once audio has run.
#include "StateTestSupport.h"

#include "core/StateDocument.h"
#include "engine/rhythm/Rhythm.h"

#include <random>
#include <vector>

namespace
{
namespace id = vel::params::id;
using namespace statetest;

TEST (StateText, JoinAndSplitIntegers)
{
    EXPECT_EQ (vel::state::joinInts ({ 0, 4, 7 }), "0 4 7");
    EXPECT_EQ (vel::state::joinInts ({ -5, 12 }), "-5 12");
    EXPECT_EQ (vel::state::joinInts ({}), "");

    struct Case
    {
        const char* text;
        std::vector<int> expected;
    };
    const Case cases[]{
        // the empty token is skipped, x7 reads as 0, eight numbers are cut to six
        { "0  4 x7 7 9 11 14 16", { 0, 4, 0, 7, 9, 11 } },
        { "", {} },
        { "   ", {} },
        { "-5 12", { -5, 12 } },
        { "3abc 12.9 +2", { 3, 12, 2 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vel::state::splitInts (c.text), c.expected) << "'" << c.text << "'";
}

TEST (StateText, AssignmentTokens)
{
    struct Case
    {
        const char* text;
        std::vector<std::pair<const char*, int>> assigned; // everything else 0
    };
    const Case cases[]{
        // chord is no target, the voicing token has no colon, -3 clamps to 0, 9 to 4
        { "tone:2 chord:1 decay:9 voicing position:-3", { { id::tone, 2 }, { id::decay, 4 } } },
        { "", {} },
        { "lfo4Depth:1 root:3 nonsense:2 :4 tone:", { { id::lfo4Depth, 1 }, { id::root, 3 } } },
        // a later token for the same target wins
        { "tone:1 tone:3", { { id::tone, 3 } } },
    };
    for (const auto& c : cases)
    {
        vel::state::Assignments expected{};
        for (const auto& [target, lfo] : c.assigned)
            expected[(size_t) vel::params::modTargetIndex (target)] = lfo;
        EXPECT_EQ (vel::state::parseAssignments (c.text), expected) << "'" << c.text << "'";
    }

    vel::state::Assignments table{};
    table[(size_t) vel::params::modTargetIndex (id::lfo2Morph)] = 1;
    table[(size_t) vel::params::modTargetIndex (id::voicing)] = 1;
    table[(size_t) vel::params::modTargetIndex (id::decay)] = 4;
    EXPECT_EQ (vel::state::assignmentText (table), "voicing:1 decay:4 lfo2Morph:1");
    EXPECT_EQ (vel::state::assignmentText ({}), "");
}

// Every parameter away from its default, by the host's normalised values;
// for switches and choices a legal value.
void scramble (VelmoraProcessor& p, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (const char* paramId : vel::params::kAllIds)
    {
        auto& param = parameter (p, paramId);
        float v = unit (random);
        if (param.isBoolean())
            v = param.getValue() < 0.5f ? 1.0f : 0.0f;
        param.setValueNotifyingHost (v);
    }
}

const char* const kUserChordDocument = R"(<state userNotes="2 5 9 14" userName="my chord"/>)";

TEST (StateDocument, RoundTripBringsBackEverythingAUserSet)
{
    VelmoraProcessor first;
    scramble (first, 1);
    restoreText (first, kUserChordDocument);
    for (int lfo = 1; lfo <= 4; ++lfo)
        first.toggleAssignment (lfo * 7, lfo);
    first.lfoPages[0] = 1;
    first.editorSize = 900;
    ASSERT_TRUE (first.setDrumStep (1, 3, 'X'));
    ASSERT_TRUE (first.setDrumStep (2, 15, '.'));
    runAudio (first, 0.1);

    const auto saved = save (first);
    EXPECT_EQ (saved->getTagName(), "state");
    EXPECT_EQ (saved->getStringAttribute ("userNotes"), "2 5 9 14");
    EXPECT_EQ (saved->getStringAttribute ("userName"), "my chord");
    EXPECT_EQ (saved->getStringAttribute ("lfoAssign"), "tzRate:1 rhLevel:2 volume:3 lfo3Morph:4");
    EXPECT_EQ (saved->getIntAttribute ("lfoPages"), 1);
    EXPECT_EQ (saved->getIntAttribute ("editorSize"), 900);
    EXPECT_EQ (saved->getNumChildElements(), vel::params::kParameterCount);
    const auto grid = saved->getStringAttribute ("drumGrid");
    ASSERT_EQ (grid.length(), vel::kDrumGridSize);
    EXPECT_EQ (grid[16 + 3], 'X');
    EXPECT_EQ (grid[32 + 15], '.');

    VelmoraProcessor second;
    restore (second, *saved);
    runAudio (second, 0.1);
    const auto again = save (second);
    EXPECT_TRUE (again->isEquivalentTo (saved.get(), false)) << saved->toString().toStdString() << "\n"
                                                             << again->toString().toStdString();

    for (const char* paramId : vel::params::kAllIds)
        EXPECT_EQ (plainValue (second, paramId), plainValue (first, paramId)) << paramId;
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (second.paddedUserChord[i].load(), first.paddedUserChord[i].load()) << i;
    EXPECT_EQ (second.paddedUserChord[4].load(), 14.0f);
    EXPECT_EQ (second.paddedUserChord[5].load(), 17.0f); // 2 + 12, from padChord
}

TEST (StateDocument, RestoreBeforePrepareToPlayKeepsEveryValue)
{
    VelmoraProcessor first;
    scramble (first, 2);
    first.toggleAssignment (3, 2);
    const auto saved = save (first);

    VelmoraProcessor second; // never prepared
    restore (second, *saved);
    EXPECT_TRUE (save (second)->isEquivalentTo (saved.get(), false));
}

TEST (StateDocument, OlderDocumentsLoadWithWhatTheyHold)
{
    VelmoraProcessor source;
    scramble (source, 3);
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        setPlain (source, uni, 1.0f);
    source.toggleAssignment (5, 3);
    auto older = save (source);

    // From before tone, the unipolar switches and the editor size were saved.
    older->removeChildElement (paramChild (*older, id::tone), true);
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        older->removeChildElement (paramChild (*older, uni), true);
    older->removeAttribute ("editorSize");
    // ... and written by a later version with things this one does not know.
    older->setAttribute ("futureThing", "7");
    older->createNewChildElement ("PARAM")->setAttribute ("id", "lfo5Depth");
    older->createNewChildElement ("extra")->setAttribute ("value", "1");

    VelmoraProcessor target;
    setPlain (target, id::tone, 0.123f);
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        setPlain (target, uni, 1.0f);
    target.editorSize = 640;
    restore (target, *older);

    EXPECT_FLOAT_EQ (plainValue (target, id::tone), 0.123f); // kept
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        EXPECT_EQ (plainValue (target, uni), 0.0f) << uni; // turned off
    EXPECT_EQ (target.editorSize.load(), 640);
    EXPECT_EQ (target.lfoAssign[5].load(), 3);
    for (const char* paramId : vel::params::kAllIds)
    {
        const juce::String name (paramId);
        if (name == id::tone || name.endsWith ("Uni"))
            continue;
        EXPECT_EQ (plainValue (target, paramId), plainValue (source, paramId)) << paramId;
    }
    // The tone kept is the tone saved next time.
    EXPECT_DOUBLE_EQ (paramChild (*save (target), id::tone)->getDoubleAttribute ("value"), 0.123f);
}

TEST (StateDocument, UserChordOnlyWithUserNotesAndNameClearedWithoutOne)
{
    VelmoraProcessor p;
    restoreText (p, kUserChordDocument);
    restoreText (p, R"(<state preset="x"/>)");
    auto doc = save (p);
    EXPECT_EQ (doc->getStringAttribute ("userNotes"), "2 5 9 14");
    EXPECT_EQ (doc->getStringAttribute ("userName"), "my chord");

    restoreText (p, R"(<state userNotes="7 0 4 0"/>)");
    doc = save (p);
    EXPECT_EQ (doc->getStringAttribute ("userNotes"), "7 0 4 0");
    EXPECT_EQ (doc->getStringAttribute ("userName"), "");
    const float expected[]{ 0.0f, 4.0f, 7.0f, 12.0f, 16.0f, 19.0f };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (p.paddedUserChord[i].load(), expected[i]) << i;
}

TEST (StateDocument, PagesAndPresetAndProgram)
{
    struct Case
    {
        const char* pages;
        int box1;
        int box2;
    };
    VelmoraProcessor p;
    for (const auto c : { Case{ "3", 1, 1 }, Case{ "2", 0, 1 }, Case{ "1", 1, 0 }, Case{ "junk", 0, 0 } })
    {
        restoreText (p, juce::String (R"(<state lfoPages=")") + c.pages + R"("/>)");
        EXPECT_EQ (p.lfoPages[0].load(), c.box1) << c.pages;
        EXPECT_EQ (p.lfoPages[1].load(), c.box2) << c.pages;
    }

    // A preset naming a program is that program for the host.
    restoreText (p, R"(<state preset="dallas"/>)");
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getPresetName(), "dallas");
    restoreText (p, R"(<state preset="my own"/>)");
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (p.getPresetName(), "my own");
    restoreText (p, R"(<state/>)");
    EXPECT_EQ (p.getPresetName(), "my own"); // absent: unchanged
}

TEST (StateDocument, SwitchesReadBackWhatTheRestoreGaveThem)
{
    VelmoraProcessor p;
    // A host writing between a switch's two states: the switch means off.
    parameter (p, id::touchOn).setValueNotifyingHost (0.21f);
    parameter (p, id::limit).setValueNotifyingHost (0.79f);
    const auto saved = save (p);
    EXPECT_EQ (paramChild (*saved, id::touchOn)->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (paramChild (*saved, id::limit)->getDoubleAttribute ("value"), 1.0);

    restore (p, *saved);
    EXPECT_EQ (parameter (p, id::touchOn).getValue(), 0.0f);
    EXPECT_EQ (parameter (p, id::limit).getValue(), 1.0f);
}

TEST (StateDocument, WhatIsNotAStateChangesNothing)
{
    VelmoraProcessor p;
    scramble (p, 4);
    restoreText (p, kUserChordDocument);
    p.toggleAssignment (1, 2);
    p.lfoPages[1] = 1;
    const auto before = save (p);
    const auto beforeBlob = saveBlob (p);

    std::vector<juce::MemoryBlock> blobs;
    blobs.emplace_back();
    blobs.emplace_back ("not xml at all", 14);
    {
        juce::MemoryBlock other;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("patch"), other);
        blobs.push_back (other);
    }
    {
        auto wrongRoot = std::make_unique<juce::XmlElement> (*before);
        wrongRoot->setTagName ("statex");
        juce::MemoryBlock other;
        juce::AudioProcessor::copyXmlToBinary (*wrongRoot, other);
        blobs.push_back (other);
    }
    for (size_t cut = 9; cut < beforeBlob.getSize(); cut += 97) // truncated documents
        blobs.emplace_back (beforeBlob.getData(), cut);
    {
        // Cut just after the root's first attribute: the text alone would
        // still parse, as a root without the rest.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (beforeBlob.getData()) + 8,
                                                  static_cast<int> (beforeBlob.getSize()) - 8);
        const int open = text.indexOfChar (text.indexOf ("<state "), '"');
        const int close = text.indexOfChar (open + 1, '"');
        ASSERT_GT (close, open);
        blobs.emplace_back (beforeBlob.getData(), static_cast<size_t> (8 + close + 1));
        auto shortText = text.substring (0, close + 1);
        ASSERT_NE (juce::parseXML (shortText), nullptr) << shortText;
    }
    {
        // A whole block whose text is not UTF-8 (0xFF bytes in an attribute).
        auto text = juce::String (R"(<state preset="x" lfoAssign="")").toStdString();
        text += std::string (40, '\xff');
        text += R"("/>)";
        juce::MemoryBlock block;
        const juce::uint32 header[]{ 0x21324356u, static_cast<juce::uint32> (text.size() + 1) };
        block.append (header, sizeof (header));
        block.append (text.c_str(), text.size() + 1);
        blobs.push_back (block);
    }
    std::mt19937 random (5);
    for (int i = 0; i < 50; ++i)
    {
        juce::MemoryBlock noise (static_cast<size_t> (random() % 400));
        for (size_t b = 0; b < noise.getSize(); ++b)
            noise[b] = static_cast<char> (random());
        blobs.push_back (noise);
    }

    for (const auto& blob : blobs)
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (save (p)->isEquivalentTo (before.get(), false));
}

TEST (StateDocument, AValueThatIsNotTheParametersIsSavedAsItIsHeld)
{
    VelmoraProcessor p;
    // Out of range, between choices, repeated (the last one counts), no number.
    restoreText (p, R"(<state><PARAM id="rhTempo" value="-12"/><PARAM id="chord" value="3.7"/>)"
                    R"(<PARAM id="tone" value="0.1" value="0.2"/><PARAM id="decay" value="0.3"/>)"
                    R"(<PARAM id="decay" value="0.4"/><PARAM id="position" value="nan"/></state>)");
    const auto saved = save (p);
    EXPECT_EQ (paramChild (*saved, id::rhTempo)->getDoubleAttribute ("value"), 0.0);
    EXPECT_EQ (paramChild (*saved, id::chord)->getDoubleAttribute ("value"), 4.0);
    EXPECT_FLOAT_EQ (static_cast<float> (paramChild (*saved, id::tone)->getDoubleAttribute ("value")), 0.2f);
    EXPECT_FLOAT_EQ (plainValue (p, id::decay), 0.4f);
    EXPECT_FLOAT_EQ (plainValue (p, id::position), 0.35f); // kept
    EXPECT_EQ (saved->getNumChildElements(), vel::params::kParameterCount);

    VelmoraProcessor again;
    restore (again, *saved);
    EXPECT_TRUE (save (again)->isEquivalentTo (saved.get(), false));
}

TEST (StateDocument, ARestoredGridIsSavedOnlyOnceAudioHasRun)
{
    VelmoraProcessor p;
    runAudio (p, 0.1);
    const auto oldGrid = save (p)->getStringAttribute ("drumGrid");
    const juce::String newGrid = "X.X.X.X.X.X.X.X...............xxxxxxxxxxxxxxxxx.";
    ASSERT_EQ (newGrid.length(), vel::kDrumGridSize);
    ASSERT_NE (newGrid, oldGrid);

    restoreText (p, R"(<state drumGrid=")" + newGrid + R"("/>)");
    EXPECT_EQ (save (p)->getStringAttribute ("drumGrid"), oldGrid);
    runAudio (p, 0.1);
    EXPECT_EQ (save (p)->getStringAttribute ("drumGrid"), newGrid);

    // A grid of any other length, or characters other than the three, are
    // not taken as they stand.
    restoreText (p, R"(<state drumGrid="X.X"/>)");
    restoreText (p, R"(<state drumGrid="qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqX"/>)");
    runAudio (p, 0.1);
    EXPECT_EQ (save (p)->getStringAttribute ("drumGrid"), juce::String::repeatedString (".", 47) + "X");
}
} // namespace

namespace
{
// The order a restore can meet on the audio thread: the chunk read the old
// pattern, the drain then takes the restored grid, and the next chunk sees
// the new pattern. The pattern entry ahead of the grid keeps the grid.
TEST (StateDocument, ARestoredGridSurvivesAPatternSeenAChunkLate)
{
    const std::string grid = "X.X.X.X.X.X.X.X.................xxxxxxxxxxxxxxxx";
    for (const bool withPatternEntry : { true, false })
    {
        vel::Rhythm rhythm;
        vel::DrumGridQueue queue;
        rhythm.setPattern (0); // the chunk's read, before the restore
        if (withPatternEntry)
        {
            ASSERT_TRUE (queue.push (vel::DrumGridQueue::encodePattern (5)));
        }
        for (int i = 0; i < vel::kDrumGridSize; ++i)
            ASSERT_TRUE (queue.push (vel::DrumGridQueue::encode (i / 16, i % 16, grid[(size_t) i])));
        rhythm.drain (queue);
        rhythm.setPattern (5); // the next chunk's read

        std::string lanes;
        for (int l = 0; l < vel::kDrumLanes; ++l)
            lanes += std::string (rhythm.lane (l));
        if (withPatternEntry)
        {
            EXPECT_EQ (lanes, grid);
        }
        else
        {
            EXPECT_NE (lanes, grid); // what the threaded test caught
        }
    }
}
} // namespace
