// The host's three programs: names, the reset to defaults, the factory
// patches applied value for value, and indices outside the list.
#include "StateTestSupport.h"

#include "core/Programs.h"
#include "engine/rhythm/Rhythm.h"

namespace
{
namespace id = vel::params::id;
using namespace statetest;

TEST (Programs, NamesAndCount)
{
    VelmoraProcessor p;
    EXPECT_EQ (vel::programs::factoryNames(), juce::StringArray ({ "init", "antwerp", "dallas" }));
    EXPECT_EQ (p.getNumPrograms(), 3);
    // Index 2 is the last of the three. The indices on either side of the list, 3 and -1, must
    // give an empty name; they are not clamped to a neighbour.
    EXPECT_EQ (p.getProgramName (2), "dallas");
    EXPECT_EQ (p.getProgramName (3), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

// Records the host notices a program change sends.
struct HostNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // The flags latch. One program change may send several notices, and a later one without
        // the flag must not erase what an earlier one reported.
        programChanged = programChanged || details.programChanged;
        parameterInfoChanged = parameterInfoChanged || details.parameterInfoChanged;
    }
    int parameterChanges = 0;
    bool programChanged = false;
    bool parameterInfoChanged = false;
};

TEST (Programs, FactoryPatchAppliesItsDocument)
{
    VelmoraProcessor p;
    // Move the four switches away from the 0 expected below, so that check passes only if the
    // program change really wrote them.
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        setPlain (p, uni, 1.0f);
    setPlain (p, id::shIntensity, 0.1f);
    HostNotices notices;
    // The listener is added after the setup above, so those parameter moves are not counted, and
    // removed before the checks. The processor keeps only a pointer, which must not outlive
    // notices.
    p.addListener (&notices);
    p.setCurrentProgram (1);
    p.removeListener (&notices);

    EXPECT_EQ (p.getCurrentProgram(), 1);
    EXPECT_TRUE (notices.programChanged);
    EXPECT_TRUE (notices.parameterInfoChanged);
    EXPECT_GT (notices.parameterChanges, 0);

    auto doc = save (p);
    EXPECT_EQ (doc->getStringAttribute ("preset"), "antwerp");
    // The assignments are saved as parameter:number pairs separated by spaces, so this compares
    // the order as well as the contents.
    EXPECT_EQ (doc->getStringAttribute ("lfoAssign"), "voicing:1 tone:2 decay:4 rhPattern:3 lfo2Morph:1");
    EXPECT_EQ (doc->getIntAttribute ("lfoPages"), 2);
    EXPECT_EQ (doc->getStringAttribute ("userNotes"), "0 4 7");
    for (const char* uni : { id::lfo1Uni, id::lfo2Uni, id::lfo3Uni, id::lfo4Uni })
        EXPECT_EQ (plainValue (p, uni), 0.0f) << uni;

    // A few of the patch's values, as the sound designer set them.
    EXPECT_EQ (plainValue (p, id::chord), 10.0f);
    EXPECT_EQ (plainValue (p, id::root), -12.0f);
    EXPECT_EQ (plainValue (p, id::voicing), 2.0f);
    EXPECT_EQ (plainValue (p, id::rhPattern), 4.0f);
    EXPECT_EQ (plainValue (p, id::touchMode), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (p, id::decay), 0.53f);
    // The value has been through the normalised 0..1 range and back, which leaves an absolute
    // error tied to the width of the range. Next to a value as small as 0.024 that can exceed the
    // few float steps EXPECT_FLOAT_EQ allows.
    EXPECT_NEAR (plainValue (p, id::inFilter), 0.024f, 1.0e-6f);
    EXPECT_FLOAT_EQ (plainValue (p, id::lfo4Depth), 0.892f);
    EXPECT_NEAR (plainValue (p, id::volume), 0.0f, 1.0e-6f);

    // Every parameter the document names holds the document's value, to
    // the float resolution of its normalised range (volume's 3.6e-7 dB is
    // 0 there).
    const auto& patch = shipped::factoryPatches()[0];
    // Entry 0 of the patch list is program 1's document, because program 0 is the reset and the
    // patches follow it.
    const auto shippedDoc = juce::parseXML (juce::String (patch.document));
    ASSERT_NE (shippedDoc, nullptr);
    // Guards the loop below, which would pass without checking anything if the document had no
    // children.
    EXPECT_EQ (shippedDoc->getNumChildElements(), 46);
    for (const auto* param : shippedDoc->getChildIterator())
    {
        const auto paramId = param->getStringAttribute ("id");
        auto* ranged = p.getParameters().getParameter (paramId);
        // Must be an ASSERT, since the next statement dereferences the pointer.
        ASSERT_NE (ranged, nullptr) << paramId;
        // Comparing in the 0..1 range gives every parameter the same tolerance, whatever its unit
        // or span.
        EXPECT_NEAR (ranged->getValue(),
                     ranged->convertTo0to1 (static_cast<float> (param->getDoubleAttribute ("value"))), 1.0e-6f)
            << paramId;
    }

    // The lanes are "electro", although the pattern reads "dembow".
    runAudio (p, 0.1);
    // The document has to be saved again; the one above is a snapshot from before the audio ran.
    doc = save (p);
    const auto& electro = vel::Rhythm::kPatterns[5].lanes;
    // The saved grid is the three lanes end to end, 3 x 16 = 48 characters. Entry 5 is compared
    // while rhPattern stays at 4, so a load of the pattern's own lanes during the audio would show
    // here.
    EXPECT_EQ (doc->getStringAttribute ("drumGrid"),
               juce::String (std::string (electro[0]) + std::string (electro[1]) + std::string (electro[2])));
    EXPECT_EQ (plainValue (p, id::rhPattern), 4.0f);
}

TEST (Programs, DallasAppliesItsOwnDocument)
{
    VelmoraProcessor p;
    // Goes straight from a fresh processor to program 2, so nothing here can be left over from
    // program 1.
    p.setCurrentProgram (2);
    const auto doc = save (p);
    EXPECT_EQ (doc->getStringAttribute ("preset"), "dallas");
    EXPECT_EQ (doc->getStringAttribute ("lfoAssign"), "decay:2 inFilter:4 tzGrain:1");
    EXPECT_EQ (doc->getIntAttribute ("lfoPages"), 0);
    EXPECT_EQ (plainValue (p, id::voicing), 5.0f);
    EXPECT_EQ (plainValue (p, id::touchPlace), 1.0f);
    EXPECT_EQ (plainValue (p, id::reverbPlace), 0.0f);
    EXPECT_NEAR (plainValue (p, id::inFilter), -0.048f, 1.0e-6f);
}

TEST (Programs, InitRestoresEveryDefault)
{
    VelmoraProcessor p;
    p.setCurrentProgram (1);
    restoreText (p, R"(<state userNotes="1 3" userName="kept"/>)");
    p.editorSize = 700;
    // Moving every parameter matters, because a reset that covered only those the patch had
    // changed would otherwise go unnoticed.
    for (const char* paramId : vel::params::kAllIds)
        parameter (p, paramId).setValueNotifyingHost (0.77f);

    p.setCurrentProgram (0);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (const char* paramId : vel::params::kAllIds)
    {
        auto& param = parameter (p, paramId);
        EXPECT_EQ (param.getValue(), param.getDefaultValue()) << paramId;
    }
    // Program 1 filled some of these assignments, and 0 is the empty value the reset must store in
    // each.
    for (const auto& assignment : p.lfoAssign)
        EXPECT_EQ (assignment.load(), 0);

    const auto doc = save (p);
    EXPECT_EQ (doc->getStringAttribute ("preset"), "init");
    EXPECT_EQ (doc->getStringAttribute ("userNotes"), "1 3"); // not a program's business
    EXPECT_EQ (doc->getStringAttribute ("userName"), "kept");
    EXPECT_EQ (doc->getIntAttribute ("editorSize"), 700);
}

TEST (Programs, IndicesOutsideTheListChangeNothing)
{
    VelmoraProcessor p;
    p.setCurrentProgram (2);
    // This edit and the assignment below make a reload visible. If index 3 were clamped to 2, the
    // program number would still look right, but dallas would be applied again and both changes
    // lost.
    setPlain (p, id::decay, 0.25f);
    p.toggleAssignment (0, 3);
    const auto before = save (p);
    // Read after the toggle, so any change the toggle itself made to the counter is already
    // included.
    const int revision = p.assignRevision.load();

    // The smallest int is there because index arithmetic such as subtracting one would overflow on
    // it.
    for (const int index : { 3, -1, 1000, std::numeric_limits<int>::min() })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getCurrentProgram(), 2) << index;
        // With false, the order of the attributes has to match too.
        EXPECT_TRUE (save (p)->isEquivalentTo (before.get(), false)) << index;
    }
    EXPECT_EQ (p.assignRevision.load(), revision);
}
} // namespace
