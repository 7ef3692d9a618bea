// The chord keyboard in the editor: the "keyboard" button opens and closes it
// over the visualizer, the timer lights the button and shows add and clear
// only for the user chord, and a key click reaches the processor.
#include "EditorRig.h"
#include "PatchTestSupport.h"

namespace
{
using namespace editortest;
namespace id = vel::params::id;

TEST (EditorKeyboard, ButtonTimerAndClicks)
{
    patchtest::TempHome home;
    EditorRig rig;
    auto& keyboard = rig.editor->keyboard();
    auto& button = rig.get<vorla::ui::SmallButton> ("keyboard");
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (142, 243, 46, 14));
    EXPECT_EQ (button.getTooltip(), "pick and save your own chord");
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (12, 42, 536, 185));
    EXPECT_FALSE (keyboard.isVisible());
    auto& canvas = rig.editor->canvas();
    EXPECT_EQ (canvas.getIndexOfChildComponent (&keyboard),
               canvas.getIndexOfChildComponent (&rig.editor->display()) + 1);

    Mouse mouse (*rig.editor);
    mouse.click (rig.centreOf ("keyboard"));
    ASSERT_TRUE (keyboard.isVisible());
    rig.editor->timerCallback();
    EXPECT_TRUE (button.isOn());

    // A fixed chord: no add or clear, and a stale "full" is cleared.
    statetest::setPlain (rig.processor, id::chord, 4.0f);
    keyboard.setFull (true);
    rig.editor->timerCallback();
    EXPECT_FALSE (keyboard.getAddButton().isVisible());
    EXPECT_FALSE (keyboard.getClearButton().isVisible());
    EXPECT_FALSE (keyboard.isFull());

    // A click on C5 through the window sets the root.
    const auto c5 = keyboard.keyBounds (72);
    mouse.click (rig.at (12 + c5.getCentreX(), 42 + c5.getBottom() - 30));
    EXPECT_EQ (statetest::plainValue (rig.processor, id::root), 12.0f);

    statetest::setPlain (rig.processor, id::chord, 12.0f);
    rig.editor->timerCallback();
    EXPECT_TRUE (keyboard.getAddButton().isVisible());
    EXPECT_TRUE (keyboard.getClearButton().isVisible());

    // "done" closes it; the button goes dark with the next tick.
    mouse.click (rig.editor->getLocalPoint (&keyboard.getDoneButton(), juce::Point<float> (5, 5)));
    EXPECT_FALSE (keyboard.isVisible());
    rig.editor->timerCallback();
    EXPECT_FALSE (button.isOn());
}
} // namespace
