// The edit-text control: its text as UTF-8, its typing and how the system draws it.
#include <cmath>

#include "CarbonInternal.h"
#include "lice.h"
#include "lice_text.h"

using namespace carbonimpl;

namespace {

// The edit-text control's look.
constexpr LICE_pixel kEditBackground = LICE_RGBA(255, 255, 255, 255);
constexpr LICE_pixel kEditFrame = LICE_RGBA(102, 102, 102, 255);
constexpr LICE_pixel kEditText = LICE_RGBA(0, 0, 0, 255);
constexpr LICE_pixel kEditSelection = LICE_RGBA(181, 213, 255, 255);
constexpr int kEditInset = 3;            // points from the frame's outside to the text
constexpr SInt16 kEditDefaultSize = 12;  // points, without a size in the font style

// Width in pixels of a line of text in the font.
int TextWidth(LICE_CachedFont& font, const std::string& utf8) {
  RECT r{0, 0, 0, 0};
  font.DrawText(nullptr, utf8.c_str(), -1, &r, LICE_DT_MEASURE | LICE_DT_NOCLIP);
  return r.right - r.left;
}

// The edit-text control's own typing: arrows move the caret, backspace and
// delete remove, anything printable replaces the selection.
OSStatus EditKey(ControlRef v, EventRef e) {
  UInt32 keyCode = 0;
  char ch = 0;
  GetParam(e, kEventParamKeyCode, typeUInt32, &keyCode);
  GetParam(e, kEventParamKeyMacCharCodes, typeChar, &ch);
  const int n = static_cast<int>(v->text.size());
  v->selStart = std::clamp(v->selStart, 0, n);
  v->selEnd = std::clamp(v->selEnd, v->selStart, n);
  auto eraseSelection = [v] {
    v->text.erase(v->selStart, v->selEnd - v->selStart);
    v->selEnd = v->selStart;
  };
  if (keyCode == 123 || keyCode == 126) {  // left, up
    v->selStart = v->selEnd = std::max(v->selStart - (v->selStart == v->selEnd ? 1 : 0), 0);
    return noErr;
  }
  if (keyCode == 124 || keyCode == 125) {  // right, down
    v->selStart = v->selEnd = std::min(v->selEnd + (v->selStart == v->selEnd ? 1 : 0), n);
    return noErr;
  }
  if (ch == 8 || ch == 127) {
    if (v->selStart == v->selEnd) {
      if (ch == 8 && v->selStart > 0) --v->selStart;
      if (ch == 127 && v->selEnd < n) ++v->selEnd;
    }
    eraseSelection();
    return noErr;
  }
  if (ch == 13 || ch == 3) return eventNotHandledErr;
  std::u32string typed;
  ByteCount size = 0;
  if (GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, 0, &size, nullptr) == noErr && size) {
    std::string utf8(size, '\0');
    GetEventParameter(e, kEventParamKeyUnicodes, typeUTF8Text, nullptr, size, nullptr, utf8.data());
    typed = CFDecodeUTF8(utf8);
  } else if (static_cast<unsigned char>(ch) >= 32) {
    const char macRoman[2] = {ch, 0};
    CFStringRef s = CFStringCreateWithCString(nullptr, macRoman, kCFStringEncodingMacRoman);
    typed = CFDecodeUTF8(s->utf8);
    CFRelease(s);
  }
  if (typed.empty()) return eventNotHandledErr;
  eraseSelection();
  v->text.insert(v->selStart, typed);
  v->selStart = v->selEnd = v->selStart + static_cast<int>(typed.size());
  return noErr;
}

}  // namespace

namespace carbonimpl {

std::map<FMFontFamily, std::string>& FontFamilies() {
  static std::map<FMFontFamily, std::string> families;
  return families;
}

std::string EncodeUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) CFAppendUTF8(out, c);
  return out;
}

// The edit-text control as the system draws it, in device pixels: a white box in a grey frame;
// the text inset from the sides by the justification, centred down; while the control has the
// keyboard focus its selection is highlighted behind the text, or an empty one shows a steady
// caret. Text wider than the box scrolls so that the insertion point stays in view.
void DrawEditText(ControlRef v, CGContextRef ctx) {
  const CGFloat w = v->frame.size.width, h = v->frame.size.height;
  const double scale = std::fabs(CGContextConvertSizeToDeviceSpace(ctx, CGSizeMake(1, 1)).width);
  const int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
  if (pw <= 0 || ph <= 0) return;
  LICE_MemBitmap bm(pw, ph);
  if (!bm.getBits()) return;
  const int px = std::max(1, static_cast<int>(std::lround(scale)));  // one point in pixels
  LICE_FillRect(&bm, 0, 0, pw, ph, kEditFrame, 1.0f, LICE_BLIT_MODE_COPY);
  LICE_FillRect(&bm, px, px, pw - 2 * px, ph - 2 * px, kEditBackground, 1.0f, LICE_BLIT_MODE_COPY);

  const bool focused = v->window->focus == v;
  const auto& fam = FontFamilies();
  const auto named = (v->font.flags & kControlUseFontMask) ? fam.find(v->font.font) : fam.end();
  const int points = (v->font.flags & kControlUseSizeMask) && v->font.size > 0 ? v->font.size : kEditDefaultSize;
  LICE_CachedFont font;
  font.SetFromHFont(CreateFont(static_cast<int>(std::lround(points * scale)), 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0,
                               named == fam.end() ? nullptr : named->second.c_str()),
                    LICE_FONT_FLAG_OWNS_FONT);
  const int lineHeight = font.GetLineHeight();
  if (lineHeight > 0) {
    const int n = static_cast<int>(v->text.size());
    const int selStart = std::clamp(v->selStart, 0, n), selEnd = std::clamp(v->selEnd, selStart, n);
    auto upTo = [&](int chars) { return TextWidth(font, EncodeUtf8(v->text.substr(0, chars))); };
    const std::string all = EncodeUtf8(v->text);
    const int textWidth = TextWidth(font, all);
    const int inset = kEditInset * px, innerLeft = inset, innerRight = pw - inset;
    const SInt16 just = (v->font.flags & kControlUseJustMask) ? v->font.just : teFlushDefault;
    int x = just == teCenter       ? innerLeft + (innerRight - innerLeft - textWidth) / 2
            : just == teFlushRight ? innerRight - textWidth
                                   : innerLeft;
    if (textWidth > innerRight - innerLeft) {
      x = innerLeft;
      const int caret = x + upTo(selEnd);
      if (caret > innerRight - px) x -= caret - (innerRight - px);
    }
    const int y = (ph - lineHeight) / 2;
    if (focused && selStart < selEnd) {
      const int from = x + upTo(selStart), to = x + upTo(selEnd);
      LICE_FillRect(&bm, from, y, to - from, lineHeight, kEditSelection, 1.0f, LICE_BLIT_MODE_COPY);
    }
    font.SetTextColor(kEditText);
    RECT r{x, y, std::max(x + textWidth, innerRight), y + lineHeight};
    font.DrawText(&bm, all.c_str(), -1, &r, 0);
    if (focused && selStart == selEnd)
      LICE_FillRect(&bm, x + upTo(selStart), y, px, lineHeight, kEditText, 1.0f, LICE_BLIT_MODE_COPY);
    // The frame stays whole under scrolled text.
    LICE_FillRect(&bm, 0, 0, pw, px, kEditFrame, 1.0f, LICE_BLIT_MODE_COPY);
    LICE_FillRect(&bm, 0, ph - px, pw, px, kEditFrame, 1.0f, LICE_BLIT_MODE_COPY);
    LICE_FillRect(&bm, 0, 0, px, ph, kEditFrame, 1.0f, LICE_BLIT_MODE_COPY);
    LICE_FillRect(&bm, pw - px, 0, px, ph, kEditFrame, 1.0f, LICE_BLIT_MODE_COPY);
  }

  const size_t rowBytes = static_cast<size_t>(bm.getRowSpan()) * sizeof(LICE_pixel);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bm.getBits(), rowBytes * ph, nullptr);
  CGImageRef image = CGImageCreate(pw, ph, 8, 32, rowBytes, space, kCGImageAlphaNoneSkipFirst, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (image) {
    // Images land upright in a y-up space: flip the view's y-down context around the box.
    CGContextSaveGState(ctx);
    CGContextTranslateCTM(ctx, 0, h);
    CGContextScaleCTM(ctx, 1, -1);
    CGContextDrawImage(ctx, CGRectMake(0, 0, w, h), image);
    CGContextRestoreGState(ctx);
    CGImageRelease(image);
  }
  CGColorSpaceRelease(space);
}

OSStatus StandardEditKey(ControlRef v, EventRef e) {
  const OSStatus result = EditKey(v, e);
  if (result == noErr) Redisplay(v);
  return result;
}

}  // namespace carbonimpl
