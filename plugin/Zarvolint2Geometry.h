#pragma once
// The editor's geometry in one place: every image strip (file, frame count, frame size) and every
// control of the layout (index, kind, position, image, parameter, panel caption). The layout code
// builds the editor from this table and the image generator (scripts/make_images.cpp) draws the
// strips and the backplane from it, so the two cannot disagree; tests/plugin/test_images.cpp checks
// the committed PNG files against it.
//
// For the layout: a strip is loaded as LoadImageStrip(spec.id, spec.file, spec.frames, false); a
// kRect control takes `given` as its rectangle, a kAt control takes (given.left, given.top) as its
// corner and its size from the strip (BoundsOf gives the resulting rectangle either way); a knob's
// `textSize` is the point size of its value text. Captions and units are the backplane's print and
// need no control.
//
// Plain values only: no framework or platform type, so the generator builds without them.
// Rectangles are {left, top, right, bottom} in editor pixels, origin top left, right and bottom
// outside. Parameter indices are those of ParamIndex in Zarvolint2Params.h.
#include <cstddef>

#include "Zarvolint2Params.h"

namespace zv2geom {

struct Rect {
  int left, top, right, bottom;
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr bool operator==(const Rect&) const = default;
};

inline constexpr int kEditorWidth = 1008;
inline constexpr int kEditorHeight = 584;

// Image resource ids of the layout.
enum ImageId : int {
  kImgNone = 0,
  kImgBackplane = 102,
  kImgKnobLevel49 = 104,
  kImgKnobLevel91 = 105,
  kImgKnobFreq101 = 106,
  kImgKnobSensitivity = 107,
  kImgScopeBack = 116,
  kImgScopePlane = 117,
  kImgScopeFront = 118,
  kImgButton = 119,
  kImgKnobScope101 = 120,
  kImgButtonReset = 121,
  kImgInputMode = 122,
  kImgKnobSmall = 123,
};

// One PNG strip: frames stacked top to bottom, so the file is frameWidth x (frames x frameHeight).
struct ImageSpec {
  int id;
  const char* file;  // path below the bundle's resources, as LoadImageStrip is given it
  int frames;
  int frameWidth;
  int frameHeight;
  constexpr int PixelWidth() const { return frameWidth; }
  constexpr int PixelHeight() const { return frames * frameHeight; }
};

// The main knob writes its value text into the bottom band of its rectangle (IKnobMultiControlText);
// its frames fill the rectangle above that band, so the text never lands on the knob's ink.
inline constexpr int kKnobTextBand = 20;

// Main knob rectangles: (w x h) of the rectangle is (frame width x frame height + text band).
inline constexpr int kKnobWidth = 64, kKnobFrameHeight = 55;            // level and time knobs
inline constexpr int kFreqKnobWidth = 56, kFreqKnobFrameHeight = 57;    // LowCut, HighCut
inline constexpr int kSmallKnobWidth = 52, kSmallKnobFrameHeight = 45;  // NoiseDetectionTiming

// Two-state switch (and each Automation button). IRadioButtonsControl_3 spaces three of them over a
// fixed 96 pixels, so three buttons must fit: 3 x width <= 96.
inline constexpr int kButtonWidth = 28, kButtonHeight = 22;
inline constexpr int kRadioGroupWidth = 96;

// The scope: back and front images at one corner, the plane (the scope control) inside them.
inline constexpr int kScopeFrameX = 120, kScopeFrameY = 200;
inline constexpr int kScopePlaneX = 142, kScopePlaneY = 217;
inline constexpr int kScopeFrameWidth = 788, kScopeFrameHeight = 376;
inline constexpr int kScopePlaneWidth = kScopeFrameWidth - 2 * (kScopePlaneX - kScopeFrameX);
inline constexpr int kScopePlaneHeight = kScopeFrameHeight - 2 * (kScopePlaneY - kScopeFrameY);
// The scope insets its plot by these margins from the plane (ILoudnessScope); the margins hold its
// level labels (left) and reference labels (right). A plane of 40 pixels or less across has no plot.
inline constexpr int kScopePlotInsetX = 20, kScopePlotInsetY = 5;

// The panel's three bands: the header with the top row of controls above kHeaderBottom, the main
// row of knobs down to the scope, the scope with its side columns below kScopeFrameY.
inline constexpr int kHeaderBottom = 89;

inline constexpr int kScopeKnobSize = 56;
inline constexpr int kInputModeWidth = 66, kInputModeHeight = 24;

inline constexpr ImageSpec kImages[] = {
    {kImgBackplane, "resources/img/backplane.png", 1, kEditorWidth, kEditorHeight},
    {kImgKnobLevel49, "resources/img/knoblevel49.png", 49, kKnobWidth, kKnobFrameHeight},
    {kImgKnobLevel91, "resources/img/knoblevel91.png", 91, kKnobWidth, kKnobFrameHeight},
    {kImgKnobFreq101, "resources/img/knobfreq101.png", 101, kFreqKnobWidth, kFreqKnobFrameHeight},
    {kImgKnobSensitivity, "resources/img/knobsensitivity.png", 31, kKnobWidth, kKnobFrameHeight},
    {kImgScopeBack, "resources/img/ScopeBack.png", 1, kScopeFrameWidth, kScopeFrameHeight},
    {kImgScopePlane, "resources/img/ScopePlane.png", 1, kScopePlaneWidth, kScopePlaneHeight},
    {kImgScopeFront, "resources/img/ScopeFront.png", 1, kScopeFrameWidth, kScopeFrameHeight},
    {kImgButton, "resources/img/ob_button.png", 2, kButtonWidth, kButtonHeight},
    {kImgKnobScope101, "resources/img/KnobScopeCntrl101.png", 101, kScopeKnobSize, kScopeKnobSize},
    {kImgButtonReset, "resources/img/ob_button1.png", 1, kButtonWidth, kButtonHeight},
    {kImgInputMode, "resources/img/inputmode.png", 3, kInputModeWidth, kInputModeHeight},
    {kImgKnobSmall, "resources/img/knob1.png", 31, kSmallKnobWidth, kSmallKnobFrameHeight},
};
inline constexpr int kImageCount = static_cast<int>(sizeof(kImages) / sizeof(kImages[0]));

// The strip of an image id; null for an id the layout does not use.
constexpr const ImageSpec* FindImage(int id) {
  for (const ImageSpec& s : kImages)
    if (s.id == id) return &s;
  return nullptr;
}

// What each control of the layout is; the class it is built from is named beside each kind.
enum class ControlKind {
  kBackdrop,      // IBitmapControl through IGraphics::AttachBackdrop
  kClickArea,     // IInvisibleClickControl
  kHelpMenu,      // IMyHelpMenuExt
  kBitmap,        // IBitmapControl
  kSwitch,        // ISwitchControl
  kRadioButtons,  // IRadioButtonsControl_3 (three copies of its image)
  kKnob,          // IKnobMultiControlText (rectangle includes the value text band)
  kScopeKnob,     // IKnobMultiControlText_New
  kPopupMenu,     // IMyPopupMenu
  kScope,         // ILoudnessScope (image = its plane)
};

// How a control's position is given: a full rectangle, or a corner at (x, y) with the size of one
// frame of its image.
enum class Placement { kRect, kAt };

inline constexpr int kNoParam = -1;

struct ControlSpec {
  int index;  // position in the editor's control list (0 = backdrop)
  ControlKind kind;
  Placement placement;
  Rect given;             // kRect: the rectangle; kAt: {x, y, 0, 0}
  int image;              // ImageId, kImgNone for the invisible areas
  int param;              // ParamIndex, or kNoParam
  int textSize;           // value text size of a knob, 0 otherwise
  const char* caption;    // printed on the backplane beside the control; "" for none
  const char* unit = "";  // a main knob's parameter label, printed by its value text (the text has none)
};

// The parameters by their indices, and Mode's texts, as the plug-in defines them.
using zv2::kInputModeTexts;

constexpr Rect At(int x, int y) { return {x, y, 0, 0}; }

// The layout, in the order the constructor adds the controls. Captions name what a control does as
// the user sees it; the two scope curve switches are captioned by the curve they show
// (ScopeInputOnOff shows the output loudness, ScopeOutputOnOff the detector loudness).
// clang-format off
inline constexpr ControlSpec kControls[] = {
    {0, ControlKind::kBackdrop, Placement::kAt, At(0, 0), kImgBackplane, kNoParam, 0, ""},
    {1, ControlKind::kClickArea, Placement::kRect, {424, 16, 584, 64}, kImgNone, kNoParam, 0, ""},
    {2, ControlKind::kHelpMenu, Placement::kRect, {32, 0, 328, 80}, kImgNone, kNoParam, 0, ""},
    {3, ControlKind::kBitmap, Placement::kAt, At(564, 15), kImgKnobLevel49, kCurrentGain, 0, ""},
    {4, ControlKind::kSwitch, Placement::kAt, At(692, 33), kImgButton, kAB, 0, "A/B"},
    {5, ControlKind::kSwitch, Placement::kAt, At(772, 33), kImgButton, kSync, 0, "SYNC"},
    {6, ControlKind::kRadioButtons, Placement::kRect, {853, 33, 949, 129}, kImgButton, kAutomation, 0,
     "AUTOMATION"},
    {7, ControlKind::kSwitch, Placement::kAt, At(44, 121), kImgButton, kFiltermode, 0, "FILTER"},
    {8, ControlKind::kKnob, Placement::kRect, {80, 106, 136, 183}, kImgKnobFreq101, kLowCut, 11,
     "LOW CUT", "Hz"},
    {9, ControlKind::kKnob, Placement::kRect, {160, 106, 216, 183}, kImgKnobFreq101, kHighCut, 11,
     "HIGH CUT", "Hz"},
    {10, ControlKind::kPopupMenu, Placement::kAt, At(245, 123), kImgInputMode, kInputmode, 0, "MODE"},
    {11, ControlKind::kKnob, Placement::kRect, {316, 106, 380, 181}, kImgKnobLevel91, kTargetLevel, 13,
     "TARGET", "dB"},
    {12, ControlKind::kKnob, Placement::kRect, {404, 106, 468, 181}, kImgKnobSensitivity, kSensitivityMode,
     13, "SENSITIVITY", "ms"},
    {13, ControlKind::kKnob, Placement::kRect, {484, 106, 548, 181}, kImgKnobSensitivity, kPreDelay, 13,
     "PRE-DELAY", "ms"},
    {14, ControlKind::kKnob, Placement::kRect, {564, 106, 628, 181}, kImgKnobLevel91, kNoiseLevel, 13,
     "NOISE LEVEL", "dB"},
    {15, ControlKind::kKnob, Placement::kRect, {644, 106, 708, 181}, kImgKnobLevel49, kRangeMin, 13,
     "RANGE MIN", "dB"},
    {16, ControlKind::kKnob, Placement::kRect, {724, 106, 788, 181}, kImgKnobLevel49, kRangeMax, 13,
     "RANGE MAX", "dB"},
    {17, ControlKind::kKnob, Placement::kRect, {804, 106, 868, 181}, kImgKnobLevel49, kIdleGain, 13,
     "IDLE GAIN", "dB"},
    {18, ControlKind::kKnob, Placement::kRect, {900, 106, 964, 181}, kImgKnobLevel49, kVolume, 13,
     "VOLUME", "dB"},
    {19, ControlKind::kSwitch, Placement::kAt, At(636, 33), kImgButton, kGainHold, 0, "HOLD"},
    {20, ControlKind::kSwitch, Placement::kAt, At(492, 33), kImgButton, kEnableNoiseDetection, 0,
     "NOISE DET"},
    {21, ControlKind::kKnob, Placement::kRect, {552, 20, 604, 85}, kImgKnobSmall, kNoiseDetectionTiming, 13,
     "TIMING", "ms"},
    {22, ControlKind::kBitmap, Placement::kAt, At(kScopeFrameX, kScopeFrameY), kImgScopeBack, kNoParam, 0, ""},
    {23, ControlKind::kScope, Placement::kAt, At(kScopePlaneX, kScopePlaneY), kImgScopePlane, kNoParam, 0, ""},
    {24, ControlKind::kBitmap, Placement::kAt, At(kScopeFrameX, kScopeFrameY), kImgScopeFront, kNoParam, 0, ""},
    {25, ControlKind::kScopeKnob, Placement::kAt, At(42, 216), kImgKnobScope101, kXScale, 13, "X SCALE"},
    {26, ControlKind::kScopeKnob, Placement::kAt, At(42, 304), kImgKnobScope101, kXOffset, 13, "X OFFSET"},
    {27, ControlKind::kScopeKnob, Placement::kAt, At(42, 392), kImgKnobScope101, kYScale, 13, "Y SCALE"},
    {28, ControlKind::kScopeKnob, Placement::kAt, At(42, 480), kImgKnobScope101, kYOffset, 13, "Y OFFSET"},
    {29, ControlKind::kSwitch, Placement::kAt, At(928, 216), kImgButton, kInputOnOff, 0, "OUTPUT"},
    {30, ControlKind::kSwitch, Placement::kAt, At(928, 264), kImgButton, kOutputOnOff, 0, "DETECTOR"},
    {31, ControlKind::kSwitch, Placement::kAt, At(928, 312), kImgButton, kGainOnOff, 0, "GAIN"},
    {32, ControlKind::kSwitch, Placement::kAt, At(928, 360), kImgButton, kRideOnOff, 0, "RIDE"},
    {33, ControlKind::kSwitch, Placement::kAt, At(928, 528), kImgButton, kPauseOnOff, 0, "PAUSE"},
    {34, ControlKind::kSwitch, Placement::kAt, At(928, 480), kImgButtonReset, kScopeReset, 0, "RESET"},
    {35, ControlKind::kSwitch, Placement::kAt, At(928, 432), kImgButton, kScreenOn, 0, "SCREEN"},
};
// clang-format on
inline constexpr int kControlCount = static_cast<int>(sizeof(kControls) / sizeof(kControls[0]));

// Captions of the three Automation buttons, left to right (values off, write, read).
inline constexpr const char* kAutomationButtonCaptions[3] = {"OFF", "WRITE", "READ"};

// The rectangle a control occupies: its given rectangle, or one frame of its image at its corner.
constexpr Rect BoundsOf(const ControlSpec& c) {
  if (c.placement == Placement::kRect) return c.given;
  const ImageSpec* img = FindImage(c.image);
  if (!img) return {c.given.left, c.given.top, c.given.left, c.given.top};
  return {c.given.left, c.given.top, c.given.left + img->frameWidth, c.given.top + img->frameHeight};
}

// Where a main knob draws its frame and its value text (as IKnobMultiControlText derives them).
constexpr Rect KnobFrameArea(const ControlSpec& c) {
  const Rect r = BoundsOf(c);
  const ImageSpec* img = FindImage(c.image);
  if (!img) return r;
  return {r.left, r.top, r.left + img->frameWidth, r.top + img->frameHeight};
}
constexpr Rect KnobValueTextArea(const ControlSpec& c) {
  const Rect r = BoundsOf(c);
  return {r.left, r.bottom - kKnobTextBand, r.right, r.bottom};
}
// The light inner area of the plate the backplane prints under a main knob's value text; its dark
// rim lies one pixel outside it. The text is drawn at the top of the band, its digits starting a
// pixel or two below the band's top, so the plate starts above the band (over the clear bottom
// rows of the knob's frames) and ends a text size below its top: the digits keep at least two
// pixels of plate on every side.
constexpr Rect KnobValuePlate(const ControlSpec& c) {
  const Rect band = KnobValueTextArea(c);
  return {band.left + 4, band.top - 1, band.right - 4, band.top + c.textSize};
}

// The three buttons of the Automation group, as IRadioButtonsControl_3 places them.
constexpr Rect RadioButtonRect(const ControlSpec& c, int i) {
  const ImageSpec* img = FindImage(c.image);
  const int w = img ? img->frameWidth : 0, h = img ? img->frameHeight : 0;
  const int spacing = static_cast<int>((kRadioGroupWidth - 3 * w) * 0.5);
  const int left = c.given.left + i * (w + spacing);
  return {left, c.given.top, left + w, c.given.top + h};
}

constexpr const ControlSpec* FindControl(int index) {
  for (const ControlSpec& c : kControls)
    if (c.index == index) return &c;
  return nullptr;
}

inline constexpr int kScopeControl = 23;
inline constexpr int kCurrentGainControl = 3;

}  // namespace zv2geom
