// A processor with its real editor, mouse events delivered the way a window
// delivers them (hit testing from the editor down, positions converted into
// the target's coordinates through the canvas scale), a count of the
// parameter gestures the interaction opened and closed, and an update
// checker kept offline.
#pragma once

#include "KitTestSupport.h"

#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace editortest
{
// Counts begin and end gestures per parameter index.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    [[nodiscard]] int begins (int index) const { return lookup (beginCount, index); }
    [[nodiscard]] int ends (int index) const { return lookup (endCount, index); }
    [[nodiscard]] int totalBegins() const
    {
        int n = 0;
        for (const auto& [index, count] : beginCount)
            n += count;
        return n;
    }

    // Every gesture that began has ended, parameter by parameter.
    void expectBalanced() const
    {
        for (auto* parameter : processor.getParameters())
        {
            const int i = parameter->getParameterIndex();
            EXPECT_EQ (begins (i), ends (i)) << parameter->getName (64);
        }
    }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? beginCount : endCount)[index]; }
    static int lookup (const std::map<int, int>& m, int index)
    {
        const auto found = m.find (index);
        return found == m.end() ? 0 : found->second;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> beginCount, endCount;
};

// A mouse that presses, drags and releases at window positions.
class Mouse
{
public:
    explicit Mouse (juce::Component& w)
        : window (w)
    {
    }

    juce::Component* press (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        target = window.getComponentAt (at.roundToInt());
        if (target == nullptr || target == &window)
            return target = nullptr;
        downAt = at;
        downTime = juce::Time::getCurrentTime();
        modifiers = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        target->mouseDown (event (at, false));
        return target;
    }

    void drag (juce::Point<float> to)
    {
        if (target != nullptr)
            target->mouseDrag (event (to, true));
    }

    void release (juce::Point<float> at)
    {
        if (target == nullptr)
            return;
        target->mouseUp (event (at, at != downAt));
        target = nullptr;
    }

    juce::Component* click (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        auto* hit = press (at, mods);
        release (at);
        return hit;
    }

    // Enters the component under a point and leaves the previous one.
    void hover (juce::Point<float> at)
    {
        auto* over = window.getComponentAt (at.roundToInt());
        if (over == hovered)
            return;
        if (hovered != nullptr)
        {
            target = hovered;
            hovered->mouseExit (event (at, false));
        }
        hovered = over != &window ? over : nullptr;
        if (hovered != nullptr)
        {
            target = hovered;
            hovered->mouseEnter (event (at, false));
        }
        target = nullptr;
    }

    void move (juce::Point<float> at)
    {
        if (auto* over = window.getComponentAt (at.roundToInt()); over != nullptr && over != &window)
        {
            target = over;
            over->mouseMove (event (at, false));
            target = nullptr;
        }
    }

private:
    juce::MouseEvent event (juce::Point<float> at, bool dragged) const
    {
        const auto local = target->getLocalPoint (&window, at);
        const auto localDown = target->getLocalPoint (&window, downAt);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, modifiers,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target, target,
                                 juce::Time::getCurrentTime(), localDown, downTime, 1, dragged);
    }

    juce::Component& window;
    juce::Component* target = nullptr;
    juce::Component* hovered = nullptr;
    juce::Point<float> downAt;
    juce::Time downTime;
    juce::ModifierKeys modifiers;
};

struct EditorRig
{
    EditorRig() { make(); }

    void make()
    {
        editor.reset();
        editor.reset (dynamic_cast<VelmoraEditor*> (processor.createEditor()));
        // As in a host's window: only a visible editor is hit by the mouse.
        editor->setVisible (true);
    }

    // The window position of a design point of the canvas.
    [[nodiscard]] juce::Point<float> at (float x, float y) const
    {
        const float scale = (float) editor->getWidth() / (float) VelmoraEditor::kDesignSize;
        return { x * scale, y * scale };
    }

    // A component of the canvas by its component ID.
    [[nodiscard]] juce::Component* find (const juce::String& id) const { return editor->canvas().findChildWithID (id); }

    template <typename T>
    [[nodiscard]] T& get (const juce::String& id) const
    {
        auto* c = dynamic_cast<T*> (find (id));
        if (c == nullptr)
            throw std::runtime_error (("no control " + id).toStdString());
        return *c;
    }

    // The centre of a control in window coordinates.
    [[nodiscard]] juce::Point<float> centreOf (const juce::String& id) const
    {
        auto* c = find (id);
        return editor->getLocalPoint (c, c->getLocalBounds().toFloat().getCentre());
    }

    [[nodiscard]] float plain (const char* id)
    {
        auto* p = processor.getParameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
    void setPlain (const char* id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    [[nodiscard]] int indexOf (const char* id)
    {
        return processor.getParameters().getParameter (id)->getParameterIndex();
    }

    // First in, last out: the editors' update checker never goes online.
    kittest::OfflineUpdates updates;
    VelmoraProcessor processor;
    GestureCounter gestures{ processor };
    std::unique_ptr<VelmoraEditor> editor;
};
} // namespace editortest
