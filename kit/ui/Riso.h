// The riso print look: wobbling ink outlines, flat fills printed slightly off
// register over a second colour, halftone dots and paper grain. Every kit
// control and look-and-feel draws through these. The dot and grain textures
// are drawn from two image caches as tiled image fills, never dot by dot.
// (The panel shadows of a whole editor are walked by paintPanelShadows,
// which lives with Panel.)
#pragma once

#include "kit/ui/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vorla::ui::riso
{
// Flattening tolerance and the longest step between displaced vertices.
inline constexpr float kRoughFlatness = 0.3f;
inline constexpr float kRoughStep = 1.25f;
// The largest displacement of a vertex in either axis.
inline constexpr float kRoughAmount = 0.32f;

// Dot tiles are drawn at four times, the grain at twice the logical size.
inline constexpr float kDotOversampling = 4.0f;
inline constexpr float kGrainOversampling = 2.0f;
inline constexpr int kGrainTileSize = 1024;

// A hand-drawn copy of a path: flattened, cut into steps of at most `step`,
// and every vertex moved by position-dependent noise (at most kRoughAmount
// per axis), so a shape drawn at the same place always wobbles alike.
[[nodiscard]] juce::Path rough (const juce::Path& source, float flatness = kRoughFlatness, float step = kRoughStep);

// Strokes rough (shape) with curved joints and rounded ends.
void roughOutline (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float thickness = 1.0f);
void roughRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour colour,
                            float thickness = 1.0f);

// Fills `area` twice, in underprint moved (1.2, 1.0) and in teal unmoved, each
// copy 1.2 narrower and 1.0 lower, so together they cover the area.
void offsetPrint (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, float cornerSize);

// A lit box (offset print, no outline) or an off box (field fill, rough outline).
void box (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, bool on, float cornerSize);

// Halftone dots over a rectangle, anchored at the context's origin.
void fillDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float spacing = 2.4f,
               float dotRadius = 0.5f);

// The halftone drop shadow of a panel: its rounded shape moved 2.5 down and
// right.
void panelShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float cornerSize = 3.0f);

// A tile of 5 x 5 dots repeating every 5 x spacing logical pixels, drawn at
// kDotOversampling; cached per (colour, spacing, radius) for the process.
[[nodiscard]] const juce::Image& dotTile (juce::Colour colour, float spacing, float dotRadius);

// The paper grain of one mode, kGrainTileSize square at kGrainOversampling,
// built once per mode and kept for the process.
[[nodiscard]] const juce::Image& grainTile (bool light);

// How many grain tiles the cache has built (once per mode at most).
[[nodiscard]] int grainTilesBuilt();

// Builds a grain tile afresh, without the cache (about four million noise
// evaluations).
[[nodiscard]] juce::Image makeGrainTile (bool light);

// An image fill of a tile drawn at `oversampling` times the logical size.
[[nodiscard]] juce::FillType tileFill (const juce::Image& tile, float oversampling);

void tooltip (juce::Graphics& g, const juce::String& text, int width, int height, const juce::Font& font,
              const Palette& palette, juce::Justification justification = juce::Justification::centred);

void menuItem (juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive, bool isHighlighted,
               bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
               const juce::Font& font, const Palette& palette);

void menuBackground (juce::Graphics& g, int width, int height, const Palette& palette);

void textEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor, const Palette& palette);
} // namespace vorla::ui::riso
