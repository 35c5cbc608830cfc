/*
 * Shows the editor's bitmap in whichever native container is attached and runs the native services
 * around it. Most operations pick their route from two pointers, the Carbon pane and the Cocoa
 * view; both attach methods call DetachView first, so they never leave the two set together.
 * PresentToScreen takes the draw context of that container and draws the bitmap into it as a
 * CGImage, doubled on dense displays. A host window adds a layer around the Cocoa view, and
 * DetachFromHostWindow must take that layer down, which the destructor does before anything else.
 * Path lookups run under an autorelease pool, and their results are copied into C++ strings before
 * it ends.
 */
#include "IGraphicsMac.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lice.h>

#include "AppKit.h"
#include "Carbon.h"
#include "ColorSync.h"
#include "CoreFoundation.h"
#include "CoreGraphics.h"
#include "Foundation.h"
#include "IGraphicsCarbon.h"
#include "IGraphicsCocoa.h"

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr char kDefaultDialogFolder[] = "~/Desktop";
constexpr char kColorPrompt[] = "Select Color";
constexpr double kColorScale = 65535.0;
constexpr int kPngSignatureBytes = 8;

// The view travels as void* in the header. The cast back is valid because AttachCocoaView stores a
// pointer of exactly this type, so nothing else may be put in mCocoaView.
IGraphicsCocoa_vZarvolint2_rtas* CocoaViewOf(void* view) { return static_cast<IGraphicsCocoa_vZarvolint2_rtas*>(view); }

// The diagonal two-way cursor: one byte per pixel, grey in the high nibble, alpha in the low one.
constexpr int kCursorSize = 16;
constexpr unsigned char kDiagonalCursor[kCursorSize][kCursorSize] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xF8, 0xF8, 0xF8, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xF8, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xF8, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0x00, 0xF8, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xFF, 0xF8, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0x0F, 0xF8, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0xFF, 0xF8, 0xF8, 0xF8, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};
// The factor 17 spreads 0..15 over the whole of 0..255: nibble 8 gives 136 and nibble 15 gives
// 255.
constexpr int kNibbleScale = 17;  // a nibble n is the 8-bit level n x 17
constexpr double kHostWindowFrontDelay = 0.05;
constexpr char kOrderFront[] = "orderFront:";

// Built once per process; null while it cannot be made (the next request tries again).
NSCursor* DiagonalCursor() {
  static NSCursor* cursor = nullptr;
  if (cursor) return cursor;
  // No planes of ours: the representation references the bytes it is given, so it keeps its
  // own, which live as long as it does (and the cursor, which holds it through its image).
  NSBitmapImageRep* rep = (new NSBitmapImageRep)
                              ->initWithBitmapDataPlanes(nullptr, kCursorSize, kCursorSize, 8, 2, true, false,
                                                         NSCalibratedWhiteColorSpace, kCursorSize * 2, 16);
  if (!rep) return nullptr;
  // The representation is interleaved, two 8-bit samples per pixel, grey then alpha, so pixel x of
  // a row starts at byte x * 2. Rows are stepped by the representation's own bytesPerRow.
  unsigned char* pixels = rep->bitmapData();
  for (int y = 0; y < kCursorSize; ++y)
    for (int x = 0; x < kCursorSize; ++x) {
      const unsigned char b = kDiagonalCursor[y][x];
      pixels[y * rep->bytesPerRow() + x * 2] = static_cast<unsigned char>((b >> 4) * kNibbleScale);
      pixels[y * rep->bytesPerRow() + x * 2 + 1] = static_cast<unsigned char>((b & 0xF) * kNibbleScale);
    }
  NSImage* image = (new NSImage)->initWithSize(NSMakeSize(kCursorSize, kCursorSize));
  image->addRepresentation(rep);
  // The image holds the representation from here on, so the creation reference is given back; the
  // same goes for the image once the cursor has it. The cursor itself is never released, since the
  // static keeps it for later calls.
  rep->release();
  cursor = (new NSCursor)->initWithImage_hotSpot(image, NSMakePoint(8, 8));
  image->release();
  return cursor;
}

// Makes an autoreleased string, so the caller needs a pool around it and must copy out whatever
// has to outlive that pool. A null text becomes the empty string.
NSStringRef MakeNSString(const char* text) { return NSString::stringWithUTF8String(text ? text : ""); }

NSBundle* FindBundle(const char* id) { return NSBundle::bundleWithIdentifier(MakeNSString(id)); }

// The file of the png resource "name" in the bundle, "" when there is none (the caller holds an
// autorelease pool).
std::string BundlePngPath(const char* bundleId, const char* name) {
  if (!name) return "";
  const char* dot = std::strrchr(name, '.');
  const char* ext = dot ? dot + 1 : name;
  if (strcasecmp(ext, "png") != 0) return "";
  NSBundle* bundle = FindBundle(bundleId);
  // Any folder part of the name is dropped before the lookup: "img/Knob.png" asks the bundle for
  // the resource "Knob" of type "png". The extension test above ignores case, but the type asked
  // for is always lower case.
  NSStringRef resource = NSString(name).lastPathComponent()->stringByDeletingPathExtension();
  if (!bundle || !resource || !resource->length()) return "";
  NSStringRef path = bundle->pathForResource_ofType(resource, MakeNSString("png"));
  return path && path->length() ? path->UTF8String() : "";
}

// Lets unique_ptr close the file on each return path of ReadPngSize. The deleter is not run for a
// null pointer, so a failed fopen needs no check here.
struct PngFileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

void PngSilentWarning(png_structp, png_const_charp) {}
// An error handler given to libpng must not return, so it jumps to the setjmp in ReadPngInfo. The
// warning handler above does nothing, which keeps libpng from printing to the host's error output.
void PngErrorJump(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng reports errors by longjmp back here; this frame holds nothing with a destructor.
bool ReadPngInfo(png_structp png, png_infop info, FILE* fp) {
  // The first pass returns 0 and goes on to read; a libpng error during the calls below comes back
  // here with 1, and the answer is false. The jump target is valid only while this function runs,
  // so libpng calls that may fail belong inside it.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, fp);
  // The caller has already read the 8 signature bytes to test them, so libpng is told to start at
  // the first chunk. Without this it would look for the signature again and reject the file.
  png_set_sig_bytes(png, kPngSignatureBytes);
  png_read_info(png, info);
  return true;
}

// No editor image is larger on a side; a header that claims more is taken as no image, as the
// decoder would refuse it, so no control is placed by a size nothing can be drawn at.
constexpr png_uint_32 kMaxImageSide = 16384;

// The header's size: the chunks up to the first image data are read (and checked), none of it.
bool ReadPngSize(const char* path, int* width, int* height) {
  std::unique_ptr<FILE, PngFileCloser> fp(std::fopen(path, "rb"));
  png_byte sig[kPngSignatureBytes];
  if (!fp || std::fread(sig, 1, sizeof sig, fp.get()) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0)
    return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump, PngSilentWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool ok = info && ReadPngInfo(png, info, fp.get());
  // The size is asked for only after a good read; otherwise both stay 0 and the test below rejects
  // them. They are read out before the structures holding them are destroyed.
  const png_uint_32 w = ok ? png_get_image_width(png, info) : 0, h = ok ? png_get_image_height(png, info) : 0;
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  if (!ok || w == 0 || h == 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
  // Either pointer may be null when the caller wants only one side. Both outputs are left
  // untouched on failure, and the side limit above makes the narrowing to int exact.
  if (width) *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  return true;
}

// Writes the first folder the system lists for the current user and leaves out as it was when
// there is none. The path gets no trailing slash, unlike the one from GetBundleFolder. The callers
// check out for null.
void FirstUserFolder(NSSearchPathDirectory which, WDL_String* out) {
  NSAutoreleasePool pool;
  const auto paths = NSSearchPathForDirectoriesInDomains(which, NSUserDomainMask, true);
  if (!paths.empty() && paths[0]) out->Set(paths[0]->stringByExpandingTildeInPath()->UTF8String());
}

// The parts of text separated by single blanks.
std::vector<NSStringRef> SplitTypes(const char* text) {
  std::vector<NSStringRef> out;
  std::string s = text ? text : "";
  size_t start = 0;
  // The bound includes s.size() so that a text ending in a blank still ends cleanly: for "wav "
  // the second pass starts at 4, finds an empty part and stops. Empty parts are dropped, so "wav
  // aif" with two blanks gives two types, and a null text gives none.
  while (start <= s.size()) {
    const size_t blank = s.find(' ', start);
    const std::string part = s.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    if (!part.empty()) out.push_back(MakeNSString(part.c_str()));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return out;
}

}  // namespace

IGraphicsMac::IGraphicsMac(IPlugBase* plug, int width, int height, int fps)
    : IGraphics(plug, width, height, fps), mBundleId() {
  // Cocoa has to be started explicitly when the host is a Carbon application; in a host that
  // already runs Cocoa this changes nothing.
  NSApplicationLoad();
}

IGraphicsMac::~IGraphicsMac() {
  // A host window wrapper goes once, with whatever is attached in it.
  if (mHostWindow) DetachFromHostWindow();
  if (mCarbonPane) {
    delete mCarbonPane;
    mCarbonPane = nullptr;
  } else if (mCocoaView) {
    DetachView();
  }
  CGColorSpaceRelease(mColorSpace);
  mColorSpace = nullptr;
  mDoublingBuffer.Resize(0);
}

// Answers false when there is no draw context or no backing bitmap. A bitmap with no pixels or an
// empty size counts as presented, and so does an image that could not be created. The area
// argument is ignored and the whole editor is drawn.
bool IGraphicsMac::PresentToScreen(IRECT*) {
  CGContextRef ctx = nullptr;
  if (mCocoaView) {
    // The view's drawing context, wrapped flipped as the editor's rows run top down.
    if (NSGraphicsContext* current = NSGraphicsContext::currentContext())
      ctx = static_cast<CGContextRef>(
          NSGraphicsContext::graphicsContextWithGraphicsPort_flipped(current->graphicsPort(), true)->graphicsPort());
  } else if (mCarbonPane) {
    ctx = mCarbonPane->DrawContext();
  }
  if (!ctx || !mBackingBitmap) return false;
  // The colour space is built at the first present and reused by later ones; the destructor
  // releases it.
  if (!mColorSpace) {
    // The assumed version stays in place if Gestalt fails. Being below the 10.7 threshold, it
    // leads to the device RGB space, which is also the fallback when the system profile cannot be
    // had.
    SInt32 version = static_cast<SInt32>(kAssumedSystemVersion);
    Gestalt(gestaltSystemVersion, &version);
    if (static_cast<unsigned>(version) >= kFirstDisplayProfileSystem) {
      CMProfileRef profile = nullptr;
      if (CMGetSystemProfile(&profile) == noErr && profile) {
        mColorSpace = CGColorSpaceCreateWithPlatformColorSpace(profile);
        CMCloseProfile(profile);
      }
    }
    if (!mColorSpace) mColorSpace = CGColorSpaceCreateDeviceRGB();
  }
  LICE_IBitmap* bmp = mBackingBitmap;
  const int w = bmp->getWidth(), h = bmp->getHeight(), span = bmp->getRowSpan();
  auto* pixels = reinterpret_cast<const uint8_t*>(bmp->getBits());
  if (!pixels || w <= 0 || h <= 0) return true;
  int imageW = w, imageH = h;
  size_t bytesPerRow = static_cast<size_t>(span) * 4;
  // Converting a unit size tells how many device pixels one editor unit covers: about 2 on a
  // high-density display, 1 otherwise. Only the width is tested, as a flipped context can give a
  // negative height.
  const CGSize device = CGContextConvertSizeToDeviceSpace(ctx, CGSizeMake(1, 1));
  if (device.width > kDoublingScale) {
    // The doubled row is rounded up to a multiple of four pixels, which is 16 bytes: w = 301 gives
    // 602, then 604. The padding pixels are not written, and imageW leaves them out of the image.
    const int r2 = (2 * w + 3) & ~3;
    // Twice the rows at four bytes a pixel makes the factor 8, and the extra 32 bytes leave room
    // to align the start. With h = 300 and r2 = 604 this is 1449632 bytes. The sum is done in 64
    // bits because the buffer takes an int size, which the next test guards.
    const long long want = static_cast<long long>(h) * r2 * 8 + kDoublingAlign;
    // When the size is too large or the buffer cannot grow, the branch is skipped and the
    // undoubled bitmap is drawn over the same area, so the editor still appears.
    if (want <= INT32_MAX && mDoublingBuffer.Resize(static_cast<int>(want), false) &&
        mDoublingBuffer.GetSize() == static_cast<int>(want)) {
      auto addr = reinterpret_cast<uintptr_t>(mDoublingBuffer.Get());
      // Rounds the address up to the next multiple of 32, for example 0x1008 to 0x1020. The shift
      // is at most 31 bytes, which the extra room in want covers.
      auto* dst =
          reinterpret_cast<uint32_t*>((addr + kDoublingAlign - 1) & ~static_cast<uintptr_t>(kDoublingAlign - 1));
      const auto* src = reinterpret_cast<const uint32_t*>(pixels);
      for (int y = 0; y < h; ++y) {
        const uint32_t* s = src + static_cast<size_t>(y) * span;
        uint32_t* d0 = dst + static_cast<size_t>(2 * y) * r2;
        uint32_t* d1 = d0 + r2;
        // Each source pixel fills a 2 x 2 block across two destination rows. Source rows advance
        // by span, which may exceed w, while only w pixels are copied.
        for (int x = 0; x < w; ++x) d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = s[x];
      }
      pixels = reinterpret_cast<const uint8_t*>(dst);
      imageW = 2 * w;
      imageH = 2 * h;
      bytesPerRow = static_cast<size_t>(r2) * 4;
    }
  }
  // The provider gets no release callback, so the bytes stay owned by the bitmap or the doubling
  // buffer. Neither may be resized or freed before the image below has been drawn and released.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, bytesPerRow * imageH, nullptr);
  // The pixel word keeps alpha in its lowest byte, so in memory a pixel runs alpha, red, green,
  // blue: the skipped first byte is the alpha.
  CGImageRef image = CGImageCreate(imageW, imageH, 8, 32, bytesPerRow, mColorSpace, kCGImageAlphaNoneSkipFirst,
                                   provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  if (image) {
    // The target is always the editor's size in its own units, so a doubled image lands on the
    // same rectangle with twice the detail.
    CGContextDrawImage(ctx, CGRectMake(0, 0, mEditorWidth, mEditorHeight), image);
    CGImageRelease(image);
  }
  return true;
}

bool IGraphicsMac::MeasureText(IText* style, const char* str, IRECT* r) {
  NSAutoreleasePool pool;
  return RenderText(style, str, r, true);
}

void IGraphicsMac::CancelTextEntry() {
  if (mCarbonPane)
    mCarbonPane->EndTextEntry(false);
  else if (mCocoaView)
    CocoaViewOf(mCocoaView)->endUserInput();
}

bool IGraphicsMac::SetEditorSize(int w, int h, bool keepControls) {
  IGraphics::SetEditorSize(w, h, keepControls);
  if (mCarbonPane)
    mCarbonPane->ResizePane(w, h);
  else if (mCocoaView)
    CocoaViewOf(mCocoaView)->setFrameSize(NSMakeSize(w, h));
  return false;
}

bool IGraphicsMac::HasOpenView() { return mCarbonPane || mCocoaView; }

const char* IGraphicsMac::ViewApiName() {
  if (mCarbonPane) return mCarbonPane->IsComposited() ? "Carbon Composited GUI" : "Carbon Non-Composited GUI";
  // This is also the answer when no view is attached yet.
  return "Cocoa GUI";
}

int IGraphicsMac::ShowAlert(const char* text, const char* caption, int type) {
  // The two texts are wrapped without copying, and kCFAllocatorNull keeps Core Foundation from
  // freeing them. The caller's strings must therefore stay valid until the alert returns, which
  // they do since the call blocks.
  CFStringRef header =
      CFStringCreateWithCStringNoCopy(nullptr, caption ? caption : "", kCFStringEncodingMacRoman, kCFAllocatorNull);
  CFStringRef message =
      CFStringCreateWithCStringNoCopy(nullptr, text ? text : "", kCFStringEncodingMacRoman, kCFAllocatorNull);
  CFStringRef defaultButton = nullptr, alternate = nullptr, other = nullptr;
  auto make = [](const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingMacRoman); };
  switch (type) {
    case kAlertYesNoCancel:
      defaultButton = make("Yes");
      alternate = make("No");
      other = make("Cancel");
      break;
    case kAlertYesNo:
      defaultButton = make("Yes");
      alternate = make("No");
      break;
    // The default button is left null here and for a plain alert; the system then labels it itself
    // with OK.
    case kAlertOkCancel: alternate = make("Cancel"); break;
    default: break;
  }
  // Starting from the cancel response means that a failed display call is answered as kAlertNone
  // rather than as a button press.
  CFOptionFlags response = kCFUserNotificationCancelResponse;
  CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, header, message,
                                 defaultButton, alternate, other, &response);
  for (CFStringRef s : {header, message, defaultButton, alternate, other})
    if (s) CFRelease(s);
  switch (response) {
    case kCFUserNotificationDefaultResponse: return kAlertDefault;
    case kCFUserNotificationAlternateResponse: return kAlertAlternate;
    case kCFUserNotificationOtherResponse: return kAlertOther;
    default: return kAlertNone;
  }
}

IPopupMenu* IGraphicsMac::OpenPopupMenu(IPopupMenu* menu, IRECT* area) {
  // Read before the capture is released, because the Carbon path below needs to know which control
  // was pressed.
  const int pressed = mCapturedIdx;  // the control whose press opens the menu, if one does
  ReleasePointerCapture();
  if (mCocoaView && menu && area) {
    auto* view = CocoaViewOf(mCocoaView);
    IPopupMenu* chosen = view->createIPopupMenu(menu, view->ToViewRect(*area));
    IMouseMod none(false, false, false, false, false, false);
    DispatchPointerUp(area->mLeftEdge, area->mTopEdge, &none);
    return chosen;
  }
  if (!mCarbonPane || !menu || !area) return nullptr;
  IPopupMenu* chosen = mCarbonPane->RunPopupMenu(menu, area);
  // The menu's tracking takes the release of the press that opened it, so the pane never sees
  // it: the pressed control gets its release here, wherever the menu lay, and the host's touch
  // of its parameter ends. A menu that no press opened has no release to give.
  if (pressed >= 0 && mControlList.Get(pressed)) {
    // The capture is put back so that the release goes to the control that was pressed rather than
    // to whatever lies at the area's corner. The list is checked again first, as the menu has run
    // in between.
    mCapturedIdx = pressed;
    IMouseMod none(false, false, false, false, false, false);
    DispatchPointerUp(area->mLeftEdge, area->mTopEdge, &none);
  }
  return chosen;
}

void IGraphicsMac::OpenTextEntry(IControl* c, IText* style, IRECT* area, const char* text, IParam* param) {
  if (mCocoaView && area)
    CocoaViewOf(mCocoaView)->createTextEntry(c, param, style, text, CocoaViewOf(mCocoaView)->ToViewRect(*area));
  else if (mCarbonPane)
    mCarbonPane->OpenTextEntry(c, style, area, text, param);
}

void IGraphicsMac::GetPluginExecutablePath(WDL_String* out) {
  NSAutoreleasePool pool;
  if (!out) return;
  NSBundle* bundle = FindBundle(mBundleId.Get());
  if (!bundle) return;
  if (NSStringRef path = bundle->executablePath(); path && path->length()) out->Set(path->UTF8String());
}

void IGraphicsMac::GetBundleFolder(WDL_String* out) {
  NSAutoreleasePool pool;
  if (!out) return;
  NSBundle* bundle = FindBundle(mBundleId.Get());
  if (!bundle) return;
  // The answer is the folder that contains the bundle, with a slash at the end: a bundle at
  // /Plug-Ins/Synth.bundle gives "/Plug-Ins/".
  NSStringRef path = bundle->bundlePath();
  if (!path || !path->length()) return;
  out->Set(path->stringByDeletingLastPathComponent()->UTF8String());
  out->Append("/");
}

void IGraphicsMac::GetDesktopFolder(WDL_String* out) {
  if (out) FirstUserFolder(NSDesktopDirectory, out);
}

void IGraphicsMac::GetAppSupportFolder(WDL_String* out) {
  if (out) AppSupportFolderPath(out);
}

void IGraphicsMac::RunFileDialog(WDL_String* file, int action, WDL_String* dir, const char* extensions) {
  if (!file) return;
  if (!HasOpenView()) {
    file->Set("");
    return;
  }
  NSAutoreleasePool pool;
  // The suggested name must be taken from file before it is emptied below. From that point a
  // cancelled dialog leaves file empty, which is how the caller sees the cancel.
  NSStringRef name = MakeNSString(file->Get());
  // The default is written into the caller's own string, so an empty dir holds it afterwards even
  // when the dialog is cancelled.
  if (dir && dir->GetLength() == 0) dir->Set(kDefaultDialogFolder);
  NSStringRef folder = MakeNSString(dir ? dir->Get() : kDefaultDialogFolder);
  file->Set("");
  const std::vector<NSStringRef> types = SplitTypes(extensions);
  NSInteger answer;
  NSStringRef chosen;
  if (action == kFileSave) {
    auto panel = NSSavePanel::savePanel();
    panel->setAllowedFileTypes(types);
    panel->setAllowsOtherFileTypes(false);
    answer = panel->runModalForDirectory_file(folder, name);
    chosen = panel->filename();
  } else {
    auto panel = NSOpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setResolvesAliases(true);
    answer = panel->runModalForDirectory_file_types(folder, name, types);
    chosen = panel->filename();
  }
  if (answer != NSOKButton || !chosen) return;
  file->Set(chosen->UTF8String());
  // On success dir receives the folder of the chosen file with a trailing slash, ready to be
  // passed in for the next dialog.
  NSStringRef container = chosen->stringByDeletingLastPathComponent();
  if (dir && container && container->length()) {
    dir->Set(container->UTF8String());
    dir->Append("/");
  }
}

bool IGraphicsMac::RunColorPicker(IColor* c) {
  if (!c) return false;
  // The prompt is a Pascal string: a length byte of 12 followed by the 12 characters, with no
  // terminator. The terminator's place in the array size is what makes room for the length byte.
  unsigned char prompt[sizeof kColorPrompt];
  prompt[0] = static_cast<unsigned char>(sizeof kColorPrompt - 1);
  std::memcpy(prompt + 1, kColorPrompt, sizeof kColorPrompt - 1);
  // Maps 0..255 onto the picker's 0..65535, with 255 giving 65535. The way back drops the
  // fraction: 32768 comes to about 127.5 and becomes 127.
  auto toPicker = [](int v) {
    return static_cast<unsigned short>(
        static_cast<int>(static_cast<float>(v / 255.0) * static_cast<float>(kColorScale)));
  };
  auto fromPicker = [](unsigned short v) { return static_cast<int>(static_cast<float>(v / kColorScale) * 255.0f); };
  const RGBColor in{toPicker(c->mRedLevel), toPicker(c->mGreenLevel), toPicker(c->mBlueLevel)};
  RGBColor out{};
  // A cancelled picker returns here with the caller's colour unchanged. On success only red, green
  // and blue are replaced.
  if (!GetColor(Point{0, 0}, prompt, &in, &out)) return false;
  c->mRedLevel = fromPicker(out.red);
  c->mGreenLevel = fromPicker(out.green);
  c->mBlueLevel = fromPicker(out.blue);
  return true;
}

bool IGraphicsMac::OpenLink(const char* url) {
  if (!url || !*url) return false;  // an empty link opens nothing (no URL can be made from it)
  NSAutoreleasePool pool;
  NSStringRef text = MakeNSString(url);
  // A text with "http" in it, which covers https as well, is parsed as a URL; other text is taken
  // as a file path and opened with the application the system has for it.
  NSURLRef link = std::strstr(url, "http") ? NSURL::URLWithString(text) : NSURL::fileURLWithPath(text);
  if (!link) return true;
  return NSWorkspace::sharedWorkspace()->openURL(*link);
}

void* IGraphicsMac::AttachCocoaView(void* parentView) {
  DetachView();
  auto* view = (new IGraphicsCocoa_vZarvolint2_rtas)->initWithIGraphics(this);
  mCocoaView = view;  // this editor's reference, given back by DetachView
  if (parentView) static_cast<NSView*>(parentView)->addSubview(view);
  // This needs mCocoaView already set, as it returns at once without a view.
  RegisterTooltipRects();
  return view;
}

void* IGraphicsMac::AttachCarbonView(WindowRef window, ControlRef parent, short x, short y) {
  DetachView();
  if (!window) return nullptr;
  mCarbonPane = new IGraphicsCarbon(this, window, parent, x, y);
  // The constructor cannot return a failure, so a missing pane view is the sign of one. The object
  // is then deleted, leaving the editor with no container.
  if (!mCarbonPane->PaneView()) {
    delete mCarbonPane;
    mCarbonPane = nullptr;
    return nullptr;
  }
  return mCarbonPane->PaneView();
}

void IGraphicsMac::AttachToHostWindow(WindowRef hostWindow) {
  if (!hostWindow) return;
  NSAutoreleasePool pool;
  if (mHostWindow) DetachFromHostWindow();  // one child window at a time
  // The wrapper does not retain the host's window but releases it when it goes: the reference
  // it gives back is this one. The wrapper is never closed (that would order the host's window
  // out); this editor holds it, from its creation, until DetachFromHostWindow.
  RetainWindow(hostWindow);
  NSWindow* host = (new NSWindow)->initWithWindowRef(hostWindow);
  host->setCanHide(true);
  host->setReleasedWhenClosed(false);
  const NSRect frame = host->frame();
  // Centres the editor across a wider window: 800 against 600 gives an offset of 100. A narrower
  // window gives 0, so the child starts at the host's left edge. Cocoa's y runs upward, so the
  // child sits on the host frame's bottom edge.
  const int offset =
      frame.size.width > mEditorWidth ? static_cast<int>(std::floor((frame.size.width - mEditorWidth) * 0.5)) : 0;
  NSWindow* child = (new CustomCocoaWindow_vZarvolint2_rtas)
                        ->initWithContentRect_styleMask_backing_defer(
                            NSMakeRect(frame.origin.x + offset, frame.origin.y, mEditorWidth, mEditorHeight),
                            NSBorderlessWindowMask, NSBackingStoreBuffered, false);
  // The creation reference is given back by the close in DetachFromHostWindow; the host's
  // child list holds one of its own meanwhile.
  child->setOpaque(true);
  child->setCanHide(true);
  child->setHasShadow(false);
  child->setReleasedWhenClosed(true);
  AttachCocoaView(child->contentView());
  host->addChildWindow_ordered(child, NSWindowAbove);
  host->orderFront();
  host->display();
  // The child is ordered front again from the run loop 0.05 seconds later. The pending request
  // retains the child, which is why DetachFromHostWindow has to cancel it.
  child->performSelector_withObject_afterDelay(kOrderFront, nullptr, kHostWindowFrontDelay);
  mHostWindow = host;
}

void IGraphicsMac::DetachFromHostWindow() {
  NSAutoreleasePool pool;
  auto* host = static_cast<NSWindow*>(mHostWindow);
  NSWindow* child = host && !host->childWindows().empty() ? host->childWindows().front() : nullptr;
  // The view goes before its window is closed, and this happens even when there is no host window.
  DetachView();
  if (!host) return;
  mHostWindow = nullptr;
  if (child) {
    // A front-ordering still pending would bring the closed window back (it holds the window).
    NSObject::cancelPreviousPerformRequestsWithTarget_selector_object(child, kOrderFront, nullptr);
    child->orderOut();
    // The child is taken off the host's list before it is closed, so the host does not keep a
    // reference to a closed window.
    host->removeChildWindow(child);
    child->close();  // released when closed: this editor's reference
  }
  // The host's window stays as it is, where it is, on screen; the wrapper gives back the
  // reference taken for it.
  host->release();
}

void IGraphicsMac::DetachView() {
  if (mCarbonPane) {
    delete mCarbonPane;
    mCarbonPane = nullptr;
  } else if (mCocoaView) {
    auto* view = CocoaViewOf(mCocoaView);
    // Cleared before the calls below, so anything they set off that asks this editor for its view
    // finds none.
    mCocoaView = nullptr;
    view->removeAllToolTips();
    // The timer must stop before the editor pointer is cleared and the view let go, or it could
    // still fire for an editor that is being taken down.
    view->killTimer();
    if (view->mGraphics) {
      // The view may outlive this call if something else retains it, so its link to the editor is
      // cut before it leaves its parent.
      view->mGraphics = nullptr;
      view->removeFromSuperview();
    }
    view->release();
  }
}

void* IGraphicsMac::NativeView() { return mCocoaView; }

void IGraphicsMac::ChangeFrameRate(int fps) {
  if (!mCarbonPane && mCocoaView) CocoaViewOf(mCocoaView)->UpdateFPS(fps);
}

void IGraphicsMac::SetCursorShape(int kind) {
  if (mCarbonPane || !mCocoaView) return;
  if (kind == kCursorArrow) {
    NSCursor::arrowCursor()->set();
  } else if (kind == kCursorDiagonal) {
    if (NSCursor* c = DiagonalCursor()) c->set();
  }
}

void IGraphicsMac::SetViewOpacity(int alpha) {
  if (!mCarbonPane && mCocoaView) CocoaViewOf(mCocoaView)->SetWindowTransparency(alpha);
}

void IGraphicsMac::RegisterTooltipRects() {
  if (!mCocoaView || !mTooltipsOn) return;
  NSAutoreleasePool pool;
  auto* view = CocoaViewOf(mCocoaView);
  // Old rectangles are removed first, so a repeated call does not register a control twice. Hidden
  // controls and those with an empty hit area get none, so call this again after controls move or
  // change visibility.
  view->removeAllToolTips();
  for (int i = 0; i < mControlList.GetSize(); ++i) {
    IControl* c = mControlList.Get(i);
    if (c && !c->IsHidden() && !c->HitArea().IsEmpty()) view->registerToolTip(c->HitArea());
  }
}

void IGraphicsMac::ConcealPointer() {
  if (mPointerHidden) return;
  const CGDirectDisplayID display = CGMainDisplayID();
  // The system counts hide and show calls, so the flag is set only when a hide succeeded and
  // cleared only when a show did. That keeps the two balanced.
  if (CGDisplayHideCursor(display) == kCGErrorSuccess) mPointerHidden = true;
  const CGPoint where = NSEvent::mouseLocation();
  mHiddenPointerX = static_cast<int>(static_cast<float>(where.x));
  // Cocoa measures the pointer from the bottom of the screen and the move call from the top, so y
  // is flipped: on a screen 900 high, 200 becomes 700.
  mHiddenPointerY = static_cast<int>(static_cast<float>(CGDisplayPixelsHigh(display)) - static_cast<float>(where.y));
}

void IGraphicsMac::RevealPointer() {
  if (!mPointerHidden) return;
  const CGDirectDisplayID display = CGMainDisplayID();
  // The pointer is moved back while still hidden, so it reappears where it was concealed with no
  // visible jump. If showing it fails the flag stays set and a later call tries again.
  CGDisplayMoveCursorToPoint(display, CGPointMake(mHiddenPointerX, mHiddenPointerY));
  if (CGDisplayShowCursor(display) == kCGErrorSuccess) mPointerHidden = false;
}

LICE_IBitmap* IGraphicsMac::LoadBundlePng(int, const char* name) {
  return LoadPngFromBundle(mBundleId.GetLength() ? mBundleId.Get() : "", name);
}

bool IGraphicsMac::LoadBundlePngSize(int, const char* name, int* width, int* height) {
  return PngSizeFromBundle(mBundleId.GetLength() ? mBundleId.Get() : "", name, width, height);
}

LICE_IBitmap* LoadPngFromBundle(const char* bundleId, const char* name) {
  NSAutoreleasePool pool;
  const std::string path = BundlePngPath(bundleId, name);
  return path.empty() ? nullptr : LICE_LoadPNG(path.c_str());
}

bool PngSizeFromBundle(const char* bundleId, const char* name, int* width, int* height) {
  NSAutoreleasePool pool;
  const std::string path = BundlePngPath(bundleId, name);
  return !path.empty() && ReadPngSize(path.c_str(), width, height);
}

void AppSupportFolderPath(WDL_String* out) {
  if (out) FirstUserFolder(NSApplicationSupportDirectory, out);
}

bool EnsureFolderExists(WDL_String* path) {
  if (!path || path->GetLength() == 0) return false;
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder, while a plain file at
  // the path answers false.
  if (stat(path->Get(), &st) == 0) return S_ISDIR(st.st_mode);
  // Only the last component is made. With a missing parent, mkdir fails with an error other than
  // EEXIST and the answer is false, so a nested path has to be built from the top, one call per
  // level.
  if (mkdir(path->Get(), kFolderMode) == 0) return true;
  // Another thread or process may have made it meanwhile.
  return errno == EEXIST && stat(path->Get(), &st) == 0 && S_ISDIR(st.st_mode);
}
