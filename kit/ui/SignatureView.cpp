// SignatureView: the maker's name, right-aligned.
#include "kit/ui/SignatureView.h"

#include "kit/ui/ControlAccessibility.h"
#include "kit/ui/Theme.h"

namespace vorla::ui
{
namespace
{
    // Draws one fixed string right-aligned and runs onClick when it is activated, either by a
    // mouse release inside the bounds or by the press action of an accessibility client. The same
    // constant serves as the drawn text and as the component's title, so what is seen and what is
    // read out agree.
    const char* const kSignature = "vorla.music";
}

SignatureView::SignatureView (Theme& t)
    : theme (t)
{
    setTitle (kSignature);
}

void SignatureView::paint (juce::Graphics& g)
{
    g.setFont (theme.titleFont (11.7f));
    g.setColour (theme.palette.hint);
    g.drawText (kSignature, getLocalBounds().toFloat(), juce::Justification::centredRight, false);
}

void SignatureView::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends mouseUp to the component where the press began, so a press dragged off before
    // release arrives here too and is dropped.
    if (getLocalBounds().toFloat().contains (e.position) && onClick != nullptr)
        onClick();
}

std::unique_ptr<juce::AccessibilityHandler> SignatureView::createAccessibilityHandler()
{
    juce::AccessibilityActions actions;
    actions.addAction (juce::AccessibilityActionType::press,
                       [this]
                       {
                           if (onClick != nullptr)
                               onClick();
                       });
    return std::make_unique<ControlAccessibility> (*this, juce::AccessibilityRole::hyperlink, std::move (actions));
}
} // namespace vorla::ui
