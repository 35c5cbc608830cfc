#pragma once
// A one-frame strip over a bitmap the test holds, without the editor's image cache.
#include <lice.h>

#include "IGraphicsStructs.h"

inline IImageStrip BitmapStrip(LICE_IBitmap* bitmap) {
  IImageStrip strip;
  strip.mPixelWidth = bitmap->getWidth();
  strip.mPixelHeight = bitmap->getHeight();
  strip.mPixels = bitmap;
  return strip;
}
