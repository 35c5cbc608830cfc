#pragma once
// A plug-in with an editor of 1008 x 584 (IGraphicsMac) on the RTAS adapter, as the host sees
// the product's: a backdrop box and three boxes, the first bound to parameter 0 ("Gain", host
// control 2), which a drag moves. Built into a bundle and into an in-process test.
#include "IGraphicsStructs.h"

namespace editorplug {
inline constexpr int kWidth = 1008, kHeight = 584;
inline constexpr int kParams = 2;
inline constexpr const char* kBundleId = "com.kestravone.test.editorbundle";
inline const IRECT kGainBox(100, 100, 200, 160);
inline const IRECT kPlainBox(300, 100, 400, 160);
inline constexpr IColor kBackdrop{255, 20, 30, 40};
inline constexpr IColor kGainColour{255, 210, 60, 0};
inline constexpr IColor kPlainColour{255, 0, 90, 200};
}  // namespace editorplug
