// Patch files: the folder and its one-time migration, name cleaning, load
// and save through temporary files, and the morph of continuous parameters.
#include "ControlTestSupport.h"
#include "PatchTestSupport.h"

#include "kit/ui/FileReplace.h"
#include "presets/VelmoraPatches.h"

#include <sys/stat.h>

namespace
{
namespace id = vel::params::id;
using namespace statetest;
using vorla::ui::PresetStore;

// Runs patch files through a real store bound to a live processor. A test sets parameters, saves,
// loads or morphs, then compares the processor's state or the file's bytes with those from before.
// The store writes into the folders of a per-test home, so the tests share no patches. The
// migration test builds its own home, processor and store, because the old files must be in place
// first. The morph tests add to the same fixture and call the timer callback by hand, so the glide
// advances tick by tick without waiting.
struct PatchStore : ::testing::Test
{
    // Must stay the first member: it is built before the processor and the store and destroyed
    // after both, so the folders outlast everything that uses them.
    patchtest::TempHome home;
    VelmoraProcessor processor;
    VelmoraPatches store{ processor };

    // The blob also carries the editor size, which a patch leaves out, so a comparison between the
    // two has to drop that attribute first.
    juce::MemoryBlock stateNow() { return saveBlob (processor); }
};

TEST (PatchNames, CleanName)
{
    const juce::String longName = juce::String::repeatedString ("n", 140);
    // A ".." part is dropped, not resolved, so a\b/../c gives a/b/c and not a/c. The cut to 128
    // characters keeps a short extension whole: 140 letters plus ".patch" become 122 letters plus
    // 6 characters, and with the 11 characters of ".abcdefghij" only 117 letters remain.
    const std::vector<std::pair<juce::String, juce::String>> cases{
        { "a\\b/../c ", "a/b/c" },
        { "   ", "" },
        { "", "" },
        { " live / set 1 ", "live/set 1" },
        { "a\"#@,;:<>*^|?b", "ab" },
        { "./x/.", "x" },
        { "x//y", "x/y" },
        { "::", "" },
        // Removal comes after the trim, so a space the removal uncovers stays.
        { "a :", "a " },
        { longName, juce::String::repeatedString ("n", 128) },
        { longName + ".patch", juce::String::repeatedString ("n", 122) + ".patch" },
        // A full stop 12 or more characters from the end is no extension.
        { longName + ".abcdefghijk", (longName + ".abcdefghijk").substring (0, 128) },
        { longName + ".abcdefghij", juce::String::repeatedString ("n", 117) + ".abcdefghij" },
    };
    for (const auto& [typed, cleaned] : cases)
        EXPECT_EQ (PresetStore::cleanName (typed), cleaned) << typed;
}

TEST_F (PatchStore, FolderIsInTheMusicFolder)
{
    EXPECT_EQ (store.pluginFolder(), home.velmora());
    EXPECT_EQ (store.folder(), home.patches());
    EXPECT_EQ (store.fileFor ("live/set 1"), home.patches().getChildFile ("live/set 1.patch"));
    EXPECT_EQ (store.factoryNames(), juce::StringArray ({ "init", "antwerp", "dallas" }));
}

TEST_F (PatchStore, SaveIntoSubFolderIsTheStateWithoutEditorSize)
{
    setPlain (processor, id::decay, 0.83f);
    // Gives the live state a size of its own, so that a save that copied the state unfiltered
    // would show it in the file.
    processor.editorSize.store (1000);
    ASSERT_TRUE (store.save ("live/set 1"));

    const auto file = home.patches().getChildFile ("live").getChildFile ("set 1.patch");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (store.current(), "live/set 1");
    EXPECT_FALSE (vorla::ui::temporaryFor (file).exists()) << "the temporary was renamed, not left";

    const auto bytes = patchtest::bytesOf (file);
    auto patch = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), static_cast<int> (bytes.getSize()));
    ASSERT_NE (patch, nullptr);
    EXPECT_FALSE (patch->hasAttribute ("editorSize"));

    // Taken after the save, which has already changed the current name, so the file must hold the
    // state with the new name in place.
    auto expected = save (processor);
    expected->removeAttribute ("editorSize");
    EXPECT_TRUE (patch->isEquivalentTo (expected.get(), false));
}

TEST_F (PatchStore, SaveLoadRoundTrip)
{
    setPlain (processor, id::decay, 0.31f);
    setPlain (processor, id::model, 2.0f);
    processor.setUserNotes ({ 0, 3, 10 }, "mine");
    // The slot holds an LFO number and not an index; 0 stands for no assignment.
    processor.lfoAssign[3].store (2);
    ASSERT_TRUE (store.save ("round"));
    // Also taken after the save, so the name "round" is part of what the load has to bring back.
    const auto saved = stateNow();

    // Moves the settings away from the saved ones; otherwise a load that did nothing could pass.
    processor.setCurrentProgram (1);
    processor.editorSize.store (640);
    ASSERT_TRUE (store.load ("round"));
    EXPECT_EQ (store.current(), "round");
    EXPECT_EQ (processor.editorSize.load(), 640) << "a patch never resizes the editor";

    auto before = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    auto after = save (processor);
    before->removeAttribute ("editorSize");
    after->removeAttribute ("editorSize");
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString() << "\n" << before->toString();
}

TEST_F (PatchStore, LoadKeepsTheEditorSizeEvenWhenTheFileHasOne)
{
    auto doc = save (processor);
    // Written by hand because the store's own save strips this attribute, so it could not produce
    // such a file.
    doc->setAttribute ("editorSize", 1200);
    doc->setAttribute ("preset", "old name");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*doc, blob);
    // No save has run in this test, so the folder is made here before a file is written into it.
    home.patches().createDirectory();
    ASSERT_TRUE (home.patches().getChildFile ("sized.patch").replaceWithData (blob.getData(), blob.getSize()));

    processor.editorSize.store (700);
    ASSERT_TRUE (store.load ("sized"));
    EXPECT_EQ (processor.editorSize.load(), 700);
    EXPECT_EQ (store.current(), "sized") << "the name loaded, not the one the file holds";
}

TEST_F (PatchStore, FailedLoadsChangeNothing)
{
    // A path that exists but is no file. Creating it also creates the patch folder above it, which
    // the files written next rely on.
    home.patches().getChildFile ("folder.patch").createDirectory();
    home.patches().getChildFile ("empty.patch").create();
    home.patches().getChildFile ("garbage.patch").replaceWithText ("not a state document");
    // This one decodes as valid XML but has a different root tag, so it tests the check on the
    // root and not the decoding.
    auto other = std::make_unique<juce::XmlElement> ("chords");
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (*other, otherRoot);
    home.patches().getChildFile ("other.patch").replaceWithData (otherRoot.getData(), otherRoot.getSize());

    setPlain (processor, id::decay, 0.2f);
    processor.setPresetName ("before");
    const auto before = stateNow();
    for (const char* name : { "missing", "folder", "empty", "garbage", "other", "" })
    {
        EXPECT_FALSE (store.load (name)) << name;
        EXPECT_EQ (stateNow(), before) << name;
    }

    const auto locked = home.patches().getChildFile ("locked.patch");
    ASSERT_TRUE (store.save ("locked"));
    // The save has just made "locked" the current name. Without this reset, a failed load that
    // still set the name would go unnoticed.
    processor.setPresetName ("before");
    const auto beforeLocked = stateNow();
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);
    if (patchtest::runningAsRoot())
        GTEST_SKIP() << "root reads a file without read permission; the unreadable case needs another user";
    EXPECT_FALSE (store.load ("locked"));
    EXPECT_EQ (stateNow(), beforeLocked);
}

TEST_F (PatchStore, SaveWithANameThatCleansToNothingWritesNothing)
{
    processor.setPresetName ("kept");
    // The first part is trimmed to "?*" and loses both characters, and ".." is dropped, so no name
    // is left.
    EXPECT_FALSE (store.save (" ?* / .. "));
    EXPECT_EQ (store.current(), "kept");
    // The folder itself may exist or not; it only must not contain anything.
    EXPECT_FALSE (home.patches().exists()
                  && home.patches().getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0);
}

// The old patch survives byte for byte when the new one cannot be written.
TEST_F (PatchStore, FailedSaveLeavesTheOldPatch)
{
    setPlain (processor, id::decay, 0.4f);
    ASSERT_TRUE (store.save ("keep"));
    const auto file = store.fileFor ("keep");
    const auto old = patchtest::bytesOf (file);
    // Makes the state differ from the file, so a write that got through would change the bytes
    // compared below.
    setPlain (processor, id::decay, 0.9f);

    // A folder where the temporary file would go.
    const auto temporary = vorla::ui::temporaryFor (file);
    ASSERT_TRUE (temporary.createDirectory());
    EXPECT_FALSE (store.save ("keep"));
    EXPECT_EQ (patchtest::bytesOf (file), old);
    // Removed so that the later cases fail for their own reasons and the last check for a leftover
    // temporary means something.
    temporary.deleteRecursively();

    // A sub-folder name that is a regular file: nothing can be created.
    home.patches().getChildFile ("plain").replaceWithText ("x");
    EXPECT_FALSE (store.save ("plain/inner"));
    EXPECT_EQ (patchtest::bytesOf (home.patches().getChildFile ("plain")).toString(), "x");

    // A read-only folder stops every user but root.
    if (patchtest::runningAsRoot())
        GTEST_SKIP() << "root writes into a read-only folder; the two cases above cover the failed write";
    ::chmod (home.patches().getFullPathName().toRawUTF8(), 0555);
    // Has to stay an EXPECT: an ASSERT would leave the test before the next line gives the folder
    // its write permission back.
    EXPECT_FALSE (store.save ("keep"));
    ::chmod (home.patches().getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (patchtest::bytesOf (file), old);
    EXPECT_FALSE (temporary.exists());
}

TEST (PatchMigration, OldFolderAndExtensions)
{
    for (const bool patchesExisted : { false, true })
    {
        SCOPED_TRACE (patchesExisted ? "patches folder existed" : "no patches folder");
        patchtest::TempHome home;
        const auto old = home.velmora().getChildFile ("presets");
        old.getChildFile ("deep").createDirectory();
        old.getChildFile ("x.preset").replaceWithText ("x");
        old.getChildFile ("deep/y.velpreset").replaceWithText ("y");
        if (patchesExisted)
        {
            // z has no .patch beside it and can be renamed, while w exists under both extensions
            // and tests the collision.
            home.patches().getChildFile ("sub").createDirectory();
            home.patches().getChildFile ("sub/z.preset").replaceWithText ("z");
            home.patches().getChildFile ("w.preset").replaceWithText ("new w");
            home.patches().getChildFile ("w.patch").replaceWithText ("old w");
        }

        // Built only once the files are in place, since a store migrates a single time.
        VelmoraProcessor processor;
        VelmoraPatches store (processor);
        EXPECT_EQ (store.folder(), home.patches());
        if (patchesExisted)
        {
            EXPECT_TRUE (old.getChildFile ("x.preset").existsAsFile()) << "the old folder is left alone";
            EXPECT_TRUE (home.patches().getChildFile ("sub/z.patch").existsAsFile());
            EXPECT_FALSE (home.patches().getChildFile ("sub/z.preset").exists());
            EXPECT_EQ (home.patches().getChildFile ("w.patch").loadFileAsString(), "old w")
                << "an existing patch is never overwritten by a renamed one";
        }
        else
        {
            // Without a patches folder the old one is moved as a whole: sub-folders keep their
            // place and both old extensions become .patch.
            EXPECT_FALSE (old.exists());
            EXPECT_EQ (home.patches().getChildFile ("x.patch").loadFileAsString(), "x");
            EXPECT_EQ (home.patches().getChildFile ("deep/y.patch").loadFileAsString(), "y");
        }

        // Once per store: a file put there later keeps its extension.
        home.patches().getChildFile ("late.preset").replaceWithText ("l");
        (void) store.folder();
        EXPECT_TRUE (home.patches().getChildFile ("late.preset").existsAsFile());
    }
}

//==============================================================================
struct Morph : PatchStore
{
    // Reduced motion would make every morph load at once, so it is switched off first; if that
    // fails, the test body does not run.
    void SetUp() override { ASSERT_TRUE (home.setReducedMotion (false)); }

    // Saves the current settings as "target" and then moves away from them.
    void prepareTarget()
    {
        // Decay and tone are continuous and will glide; model is a choice and will jump.
        setPlain (processor, id::decay, 0.9f);
        setPlain (processor, id::tone, 0.8f);
        setPlain (processor, id::model, 2.0f);
        ASSERT_TRUE (store.save ("target"));
        setPlain (processor, id::decay, 0.1f);
        setPlain (processor, id::tone, 0.2f);
        setPlain (processor, id::model, 0.0f);
    }
    float normalised (const char* paramId) { return parameter (processor, paramId).getValue(); }
};

TEST_F (Morph, EqualValuesLoadAtOnce)
{
    ASSERT_TRUE (store.save ("same"));
    // The callback does the loading, and morph works from the values before and after it. Nothing
    // differs here, so no item is queued and no timer starts.
    store.morph ([this] { store.load ("same"); });
    EXPECT_FALSE (store.getMorpher().isTimerRunning());
    EXPECT_TRUE (store.getMorpher().items.empty());
}

TEST_F (Morph, GlidesAlongTheCubicInTwentyTicksAndDiscreteOnesJump)
{
    prepareTarget();
    const float start = normalised (id::decay);
    // Attached after the setup, so the log counts only the gestures of the morph.
    controltest::ParameterLog decayLog (parameter (processor, id::decay));
    store.morph ([this] { store.load ("target"); });
    // The glide runs on normalised values, so the plain 0.9 is converted before it is used in the
    // curve.
    const float target = parameter (processor, id::decay).convertTo0to1 (0.9f);

    EXPECT_EQ (plainValue (processor, id::model), 2.0f) << "a choice jumps";
    EXPECT_FLOAT_EQ (normalised (id::decay), start) << "set back to where it was";
    EXPECT_EQ (decayLog.openGestures, 1);
    ASSERT_TRUE (store.getMorpher().isTimerRunning());
    EXPECT_EQ (store.getMorpher().getTimerInterval(), 16);

    auto& morpher = store.getMorpher();
    for (int tick = 1; tick < 20; ++tick)
    {
        morpher.timerCallback();
        // u falls from 1 to 0 in steps of 0.05. At tick 10 it is 0.5, so the glide has covered 1 -
        // 0.125 = 0.875 of the way: fast at first, slow at the end.
        const float u = 1.0f - static_cast<float> (tick) * 0.05f;
        EXPECT_NEAR (normalised (id::decay), start + (target - start) * (1.0f - u * u * u), 1e-5f) << tick;
        EXPECT_TRUE (morpher.isTimerRunning()) << tick;
    }
    // The twentieth tick lands on the target itself, closes the gesture and stops the timer.
    morpher.timerCallback();
    EXPECT_FALSE (morpher.isTimerRunning());
    EXPECT_FLOAT_EQ (normalised (id::decay), target);
    EXPECT_NEAR (plainValue (processor, id::tone), 0.8f, 1e-6f);
    EXPECT_EQ (decayLog.begins, 1);
    EXPECT_EQ (decayLog.openGestures, 0);
}

TEST_F (Morph, ANewMorphOrTheStoresEndFinishesTheRunningOne)
{
    prepareTarget();
    // A second store on the same processor and folder, held by pointer so that it can be destroyed
    // in the middle of a glide.
    auto second = std::make_unique<VelmoraPatches> (processor);
    controltest::ParameterLog toneLog (parameter (processor, id::tone));
    second->morph ([&] { second->load ("target"); });
    for (int tick = 0; tick < 5; ++tick)
        second->getMorpher().timerCallback();
    // After five ticks u is 0.75 and about 0.58 of the way is done, so only the destructor can
    // bring the values to the target and close the gestures.
    second.reset();
    EXPECT_NEAR (plainValue (processor, id::tone), 0.8f, 1e-6f);
    EXPECT_NEAR (plainValue (processor, id::decay), 0.9f, 1e-6f);
    EXPECT_EQ (toneLog.openGestures, 0);

    // Tone needs a new distance to travel, because the finished glide left it at the target.
    setPlain (processor, id::tone, 0.2f);
    store.morph ([this] { store.load ("target"); });
    store.getMorpher().timerCallback();
    store.morph ([this] { store.loadInit(); });
    // Holds only while the init patch has a tone other than 0.8, since a parameter with equal
    // values gets no glide and no gesture.
    EXPECT_EQ (toneLog.openGestures, 1) << "the first morph's gesture ended, the second's is open";
    EXPECT_NEAR (plainValue (processor, id::tone), 0.8f, 1e-6f) << "the second morph starts from the first's target";
}

TEST_F (Morph, ReducedMotionLoadsAtOnce)
{
    prepareTarget();
    ASSERT_TRUE (home.setReducedMotion (true));
    store.morph ([this] { store.load ("target"); });
    EXPECT_FALSE (store.getMorpher().isTimerRunning());
    // No tick has been run, so the value must have arrived within the call to morph.
    EXPECT_NEAR (plainValue (processor, id::decay), 0.9f, 1e-6f);
    ASSERT_TRUE (home.setReducedMotion (false));
}
} // namespace
