// The window fit of plug-in editors.
#include "kit/ui/KeepOnScreen.h"

#include <algorithm>
#include <limits>

namespace vorla::ui
{
// Shrinks a plug-in editor's maximum size, and the editor itself where it is too large, to suit
// one display. keepOnScreen finds the display with displayUnder, has fitToScreen work out the
// numbers and then applies them to the constrainer and the editor. The two helpers touch no
// component or desktop state, so they can be run on made-up values.
const juce::Displays::Display* displayUnder (juce::Point<int> point,
                                             const juce::Array<juce::Displays::Display>& displays)
{
    for (const auto& d : displays)
        if (d.totalArea.contains (point))
            return &d;

    const juce::Displays::Display* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (const auto& d : displays)
    {
        const auto distance = d.totalArea.getCentre().toDouble().getDistanceFrom (point.toDouble());
        if (distance <= best)
        {
            best = distance;
            nearest = &d;
        }
    }
    return nearest;
}

std::optional<ScreenFit> fitToScreen (int userWidth, int userHeight, int minWidth, int minHeight, int maxWidth,
                                      int maxHeight, int width, int height)
{
    // The height of the host's title bar that the editor window sits under.
    constexpr int frame = 30;
    if (maxWidth < 1 || maxHeight < 1 || userWidth < 1 || userHeight - frame <= 0)
        return std::nullopt;

    // The 1.0 keeps the maximum from growing. A 1280 x 720 area and a 1600 x 1200 maximum give min
    // (1, 0.8, 0.575), so the new maximum is 920 x 690.
    const double s = std::min (
        { 1.0, static_cast<double> (userWidth) / maxWidth, static_cast<double> (userHeight - frame) / maxHeight });
    // The minimum wins over the screen, so on a very small display the result can still be larger
    // than the area.
    ScreenFit fit{ std::max (minWidth, juce::roundToInt (s * maxWidth)),
                   std::max (minHeight, juce::roundToInt (s * maxHeight)), std::nullopt };

    if (width > fit.maxWidth || height > fit.maxHeight)
    {
        // One factor for both sides keeps the editor's proportions: 1200 x 900 under a 920 x 690
        // maximum becomes 920 x 690.
        const double k =
            std::min (static_cast<double> (fit.maxWidth) / width, static_cast<double> (fit.maxHeight) / height);
        fit.size = juce::Point<int> (juce::roundToInt (k * width), juce::roundToInt (k * height));
    }
    return fit;
}

void keepOnScreen (juce::AudioProcessorEditor& editor)
{
    auto* constrainer = editor.getConstrainer();
    if (constrainer == nullptr)
        return;

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The mouse position, not the editor's own bounds, decides which display counts.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    const auto* display = displayUnder (mouse, displays.displays);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return;

    const auto fit =
        fitToScreen (display->userArea.getWidth(), display->userArea.getHeight(), constrainer->getMinimumWidth(),
                     constrainer->getMinimumHeight(), constrainer->getMaximumWidth(), constrainer->getMaximumHeight(),
                     editor.getWidth(), editor.getHeight());
    if (! fit)
        return;

    // The next call reads these reduced limits back as its starting point, so set the editor's own
    // limits before calling.
    constrainer->setSizeLimits (constrainer->getMinimumWidth(), constrainer->getMinimumHeight(), fit->maxWidth,
                                fit->maxHeight);
    if (fit->size)
        editor.setSize (fit->size->x, fit->size->y);
}
} // namespace vorla::ui
