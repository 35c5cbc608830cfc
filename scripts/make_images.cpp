// Draws the editor's 13 images from the geometry table and writes them as PNG files.
//
//   make_images OUTDIR
//
// OUTDIR receives the files under the names the layout loads them by (resources/img/x.png is
// written as OUTDIR/x.png). The output depends only on this program, the geometry table and the
// two font files it names (from fonts-dejavu-core, which scripts/packages.txt installs; no family
// is looked up, so other installed fonts change nothing): no time stamps, fixed compression, so a
// rerun reproduces the files byte for byte.
// Exit status 0 on success, 1 with a message on stderr when a font cannot be read or an image
// cannot be written, 2 on a bad command line.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Zarvolint2Identity.h"
#include "Zarvolint2Geometry.h"

using namespace zv2geom;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};
constexpr Rgb Hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// The palette of the panel.
constexpr Rgb kPanelTop = Hex(0x2b2e33), kPanelBottom = Hex(0x1f2125);
constexpr Rgb kHeaderFill = Hex(0x191b1e);
constexpr Rgb kGroupFill = Hex(0x26292d), kGroupEdge = Hex(0x3a3e44);
constexpr Rgb kCaption = Hex(0xc3c7cc), kHeading = Hex(0xd9a441);
constexpr Rgb kAccent = Hex(0xf0a632);       // value arc of the main knobs, lit LEDs
constexpr Rgb kScopeAccent = Hex(0x6fb2e8);  // value arc of the scope view knobs
constexpr Rgb kPlateFill = Hex(0xd7dbd0);    // behind the knobs' black value text
constexpr Rgb kScreen = Hex(0x0c1013);

void SetRgb(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// Fills the current path with a vertical two-colour gradient from y0 (top) to y1 (bottom).
void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r, top.g, top.b);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r, bottom.g, bottom.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// ------------------------------------------------------------------ fonts

// The faces the art is drawn with, by file.
constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSansBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The panel's small print is the same face narrowed to the width of its condensed cut.
constexpr double kCondensed = 0.9;

struct Fonts {
  FT_Library library = nullptr;
  cairo_font_face_t* regular = nullptr;
  cairo_font_face_t* bold = nullptr;
};
Fonts gFonts;

const cairo_user_data_key_t kFaceKey{};

// A Cairo face over the file's first face; the FreeType face goes with it. Null (with a message)
// when the file cannot be read.
cairo_font_face_t* LoadFace(const char* file) {
  FT_Face face = nullptr;
  if (FT_New_Face(gFonts.library, file, 0, &face) != 0) {
    std::fprintf(stderr, "make_images: cannot read the font %s (package fonts-dejavu-core)\n", file);
    return nullptr;
  }
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
  if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cf, &kFaceKey, face, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(cf);
    FT_Done_Face(face);
    std::fprintf(stderr, "make_images: cannot use the font %s\n", file);
    return nullptr;
  }
  return cf;
}

bool LoadFonts() {
  if (FT_Init_FreeType(&gFonts.library) != 0) {
    std::fprintf(stderr, "make_images: cannot start FreeType\n");
    return false;
  }
  gFonts.regular = LoadFace(kSansFile);
  gFonts.bold = LoadFace(kSansBoldFile);
  return gFonts.regular && gFonts.bold;
}

void FreeFonts() {
  for (cairo_font_face_t* f : {gFonts.regular, gFonts.bold})
    if (f) cairo_font_face_destroy(f);
  gFonts.regular = gFonts.bold = nullptr;
  // Cairo's caches hold the faces until they are reset; the library goes after them.
  cairo_debug_reset_static_data();
  if (gFonts.library) FT_Done_FreeType(gFonts.library);
  gFonts.library = nullptr;
}

// Selects the face at size pixels, narrowed when condensed.
void SetFont(cairo_t* cr, double size, bool bold, bool condensed = true) {
  cairo_set_font_face(cr, bold ? gFonts.bold : gFonts.regular);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, condensed ? size * kCondensed : size, size);
  cairo_set_font_matrix(cr, &m);
}

enum class Align { kLeft, kCentre, kRight };

// Text with its baseline at y, aligned on x, with extra space between letters; returns its width.
// Untracked text keeps the font's own spacing and kerning.
double Text(cairo_t* cr, double x, double y, const char* s, double size, bool bold, Align align, Rgb c,
            double tracking = 0.0, double alpha = 1.0, bool condensed = true) {
  SetFont(cr, size, bold, condensed);
  const size_t n = std::strlen(s);
  std::vector<double> advance(n);
  double width = 0;
  if (tracking == 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    width = e.x_advance;
  } else {
    for (size_t i = 0; i < n; ++i) {
      const char one[2] = {s[i], 0};
      cairo_text_extents_t e;
      cairo_text_extents(cr, one, &e);
      advance[i] = e.x_advance + (i + 1 < n ? tracking : 0.0);
      width += advance[i];
    }
  }
  double pen = align == Align::kLeft ? x : align == Align::kCentre ? x - width / 2 : x - width;
  SetRgb(cr, c, alpha);
  if (tracking == 0.0) {
    cairo_move_to(cr, pen, y);
    cairo_show_text(cr, s);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const char one[2] = {s[i], 0};
      cairo_move_to(cr, std::round(pen * 4) / 4, y);
      cairo_show_text(cr, one);
      pen += advance[i];
    }
  }
  cairo_new_path(cr);
  return width;
}

// ------------------------------------------------------------------ writing

// libpng reports errors by longjmp: nothing here lives across the jump.
bool EncodeRgba(png_structp png, png_infop info, FILE* f, int w, int h, const unsigned char* rgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rgba + static_cast<size_t>(y) * w * 4);
  png_write_end(png, nullptr);
  return true;
}

// Writes the surface as 8-bit RGBA, straight alpha, with fixed compression and no time chunk.
bool WritePng(cairo_surface_t* s, const std::string& path) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    unsigned char* out = &rgba[static_cast<size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];  // premultiplied ARGB in a native word
      const unsigned a = p >> 24;
      unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
      if (a != 0 && a != 255) {
        r = (r * 255 + a / 2) / a;
        g = (g * 255 + a / 2) / a;
        b = (b * 255 + a / 2) / a;
      }
      out[4 * x] = static_cast<unsigned char>(a ? r : 0);
      out[4 * x + 1] = static_cast<unsigned char>(a ? g : 0);
      out[4 * x + 2] = static_cast<unsigned char>(a ? b : 0);
      out[4 * x + 3] = static_cast<unsigned char>(a);
    }
  }
  const std::string tmp = path + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && EncodeRgba(png, info, f, w, h, rgba.data());
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

// A surface for one strip with a context whose antialiasing and font settings are fixed.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  explicit Canvas(const ImageSpec& spec) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, spec.PixelWidth(), spec.PixelHeight());
    cr = cairo_create(surface);
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
};

// Calls draw(cr, frame index from 0, value 0..1) once per frame, translated and clipped to it.
template <class Draw>
void ForEachFrame(Canvas& c, const ImageSpec& spec, Draw draw) {
  for (int k = 0; k < spec.frames; ++k) {
    cairo_save(c.cr);
    cairo_translate(c.cr, 0, static_cast<double>(k) * spec.frameHeight);
    cairo_rectangle(c.cr, 0, 0, spec.frameWidth, spec.frameHeight);
    cairo_clip(c.cr);
    draw(c.cr, k, spec.frames > 1 ? static_cast<double>(k) / (spec.frames - 1) : 0.0);
    cairo_restore(c.cr);
  }
}

// ------------------------------------------------------------------ knobs

struct KnobLook {
  double cx, cy;  // centre in the frame
  double arc;     // radius of the value arc
  double body;    // radius of the knob cap
  double arcWidth;
  bool bipolar;  // value arc grows from the top (the centre of the range) instead of from the minimum
  Rgb accent;
};

constexpr double kSweepStart = 0.75 * kPi;  // 7:30 o'clock, y down
constexpr double kSweep = 1.5 * kPi;

void DrawKnob(cairo_t* cr, const KnobLook& k, double value) {
  const double a = kSweepStart + kSweep * value;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // Track.
  cairo_set_line_width(cr, k.arcWidth);
  cairo_arc(cr, k.cx, k.cy, k.arc, kSweepStart, kSweepStart + kSweep);
  SetRgb(cr, Hex(0x0e0f11));
  cairo_stroke(cr);
  // Value arc.
  const double from = k.bipolar ? kSweepStart + kSweep * 0.5 : kSweepStart;
  if (std::fabs(a - from) > 1e-9) {
    if (a > from)
      cairo_arc(cr, k.cx, k.cy, k.arc, from, a);
    else
      cairo_arc_negative(cr, k.cx, k.cy, k.arc, from, a);
    SetRgb(cr, k.accent);
    cairo_set_line_width(cr, k.arcWidth - 0.6);
    cairo_stroke(cr);
  }
  // End ticks of the scale (and the centre tick of a bipolar one).
  cairo_set_line_width(cr, 1.0);
  SetRgb(cr, Hex(0x7d838b));
  const double tickIn = k.arc + k.arcWidth / 2 + 0.5, tickOut = tickIn + 2.5;
  for (double t : {0.0, 1.0, k.bipolar ? 0.5 : -1.0}) {
    if (t < 0) continue;
    const double ta = kSweepStart + kSweep * t;
    cairo_move_to(cr, k.cx + tickIn * std::cos(ta), k.cy + tickIn * std::sin(ta));
    cairo_line_to(cr, k.cx + tickOut * std::cos(ta), k.cy + tickOut * std::sin(ta));
    cairo_stroke(cr);
  }
  // Shadow, cap and rim.
  cairo_arc(cr, k.cx, k.cy + 1.2, k.body + 0.8, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill(cr);
  cairo_arc(cr, k.cx, k.cy, k.body, 0, 2 * kPi);
  FillVertical(cr, k.cy - k.body, k.cy + k.body, {0.36, 0.38, 0.41}, {0.15, 0.16, 0.18});
  cairo_pattern_t* face = cairo_pattern_create_radial(k.cx, k.cy - k.body * 0.5, 0, k.cx, k.cy, k.body * 0.82);
  cairo_pattern_add_color_stop_rgb(face, 0, 0.30, 0.32, 0.35);
  cairo_pattern_add_color_stop_rgb(face, 1, 0.19, 0.20, 0.22);
  cairo_arc(cr, k.cx, k.cy, k.body * 0.82, 0, 2 * kPi);
  cairo_set_source(cr, face);
  cairo_fill(cr);
  cairo_pattern_destroy(face);
  cairo_set_line_width(cr, 1.0);
  cairo_arc(cr, k.cx, k.cy, k.body - 0.5, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_stroke(cr);
  // Pointer.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(2.0, k.body * 0.14));
  cairo_move_to(cr, k.cx + k.body * 0.30 * std::cos(a), k.cy + k.body * 0.30 * std::sin(a));
  cairo_line_to(cr, k.cx + k.body * 0.84 * std::cos(a), k.cy + k.body * 0.84 * std::sin(a));
  SetRgb(cr, Hex(0xf2f2ee));
  cairo_stroke(cr);
}

// The dial look of each knob strip: main knobs leave their text band below the frame, so the dial
// fills the frame; the small knob keeps clear of the caption row above it.
KnobLook LookFor(int id) {
  switch (id) {
    case kImgKnobLevel49: return {32, 30, 21.5, 18, 3.5, true, kAccent};
    case kImgKnobLevel91:
    case kImgKnobSensitivity: return {32, 30, 21.5, 18, 3.5, false, kAccent};
    case kImgKnobFreq101: return {28, 31, 20.5, 17, 3.5, false, kAccent};
    case kImgKnobSmall: return {26, 27, 14.5, 12, 3.0, false, kAccent};
    case kImgKnobScope101: return {28, 28, 21.5, 17, 3.5, false, kScopeAccent};
    default: return {0, 0, 0, 0, 0, false, kAccent};
  }
}

bool MakeKnob(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  const KnobLook look = LookFor(spec.id);
  ForEachFrame(c, spec, [&](cairo_t* cr, int, double v) { DrawKnob(cr, look, v); });
  return WritePng(c.surface, path);
}

// ------------------------------------------------------------------ buttons

void ButtonBody(cairo_t* cr, const ImageSpec& spec, bool lit) {
  const double w = spec.frameWidth, h = spec.frameHeight;
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3.5);
  cairo_set_source_rgb(cr, 0.05, 0.05, 0.06);
  cairo_fill(cr);
  RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 2.5);
  if (lit)
    FillVertical(cr, 1, h - 1, {0.36, 0.37, 0.38}, {0.20, 0.20, 0.21});
  else
    FillVertical(cr, 1, h - 1, {0.31, 0.33, 0.36}, {0.16, 0.17, 0.19});
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, 3.5, 2.0);
  cairo_line_to(cr, w - 3.5, 2.0);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
  cairo_stroke(cr);
}

void Led(cairo_t* cr, const ImageSpec& spec, bool lit) {
  const double w = spec.frameWidth, h = spec.frameHeight;
  const double lw = w - 12, lh = 5, lx = 6, ly = (h - lh) / 2;
  if (lit) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, h / 2, 1, w / 2, h / 2, w * 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 0, kAccent.r, kAccent.g, kAccent.b, 0.45);
    cairo_pattern_add_color_stop_rgba(glow, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 2.5);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
  }
  RoundedRect(cr, lx - 0.5, ly - 0.5, lw + 1, lh + 1, 3);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
  cairo_fill(cr);
  RoundedRect(cr, lx, ly, lw, lh, 2.5);
  if (lit) {
    FillVertical(cr, ly, ly + lh, {1.0, 0.93, 0.70}, {kAccent.r, kAccent.g * 0.9, kAccent.b * 0.8});
  } else {
    cairo_set_source_rgb(cr, 0.23, 0.18, 0.11);
    cairo_fill(cr);
  }
}

bool MakeButton(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  ForEachFrame(c, spec, [&](cairo_t* cr, int k, double) {
    ButtonBody(cr, spec, k == 1);
    Led(cr, spec, k == 1);
  });
  return WritePng(c.surface, path);
}

// The one-frame ScopeReset button: a press clears the history, so it shows an action, not a state.
bool MakeResetButton(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  ForEachFrame(c, spec, [&](cairo_t* cr, int, double) {
    ButtonBody(cr, spec, false);
    const double cx = spec.frameWidth / 2.0, cy = spec.frameHeight / 2.0, r = 5.0;
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, cx, cy, r, -0.35 * kPi, 1.25 * kPi);
    SetRgb(cr, Hex(0xe6e6e0));
    cairo_stroke(cr);
    const double ax = cx + r * std::cos(-0.35 * kPi), ay = cy + r * std::sin(-0.35 * kPi);
    cairo_move_to(cr, ax + 3.2, ay - 1.6);
    cairo_line_to(cr, ax - 0.6, ay - 2.8);
    cairo_line_to(cr, ax + 0.6, ay + 1.4);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  return WritePng(c.surface, path);
}

// The Mode button: one frame per display text of the Mode parameter, in value order.
bool MakeInputMode(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  // One text size for all three frames, the largest up to 10.5 at which the widest text leaves room
  // for the drop-down mark.
  const double room = spec.frameWidth - 16.0;
  double size = 10.5;
  for (bool fits = false; !fits && size > 7.0;) {
    SetFont(c.cr, size, true);
    fits = true;
    for (const char* t : kInputModeTexts) {
      cairo_text_extents_t e;
      cairo_text_extents(c.cr, t, &e);
      fits = fits && e.x_advance <= room;
    }
    if (!fits) size -= 0.25;
  }
  ForEachFrame(c, spec, [&](cairo_t* cr, int k, double) {
    const double w = spec.frameWidth, h = spec.frameHeight;
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 3);
    cairo_set_source_rgb(cr, 0.03, 0.035, 0.04);
    cairo_fill(cr);
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 2.5);
    FillVertical(cr, 0, h, {0.07, 0.08, 0.09}, {0.12, 0.13, 0.14});
    cairo_set_line_width(cr, 1.0);
    RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    cairo_stroke(cr);
    Text(cr, 5, h / 2 + 3.6, kInputModeTexts[k], size, true, Align::kLeft, Hex(0xeeeae0));
    // The drop-down mark.
    const double tx = w - 6.5, ty = h / 2 + 0.5;
    cairo_move_to(cr, tx - 3, ty - 2);
    cairo_line_to(cr, tx + 3, ty - 2);
    cairo_line_to(cr, tx, ty + 2);
    cairo_close_path(cr);
    SetRgb(cr, kAccent);
    cairo_fill(cr);
  });
  return WritePng(c.surface, path);
}

// ------------------------------------------------------------------ scope

// Behind the plot: opaque, so painting it erases the curves of the previous frame.
bool MakeScopeBack(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  cairo_t* cr = c.cr;
  cairo_set_source_rgb(cr, 0.10, 0.11, 0.12);
  cairo_paint(cr);
  const double px = kScopePlaneX - kScopeFrameX, py = kScopePlaneY - kScopeFrameY;
  cairo_rectangle(cr, px, py, kScopePlaneWidth, kScopePlaneHeight);
  FillVertical(cr, py, py + kScopePlaneHeight, {kScreen.r + 0.02, kScreen.g + 0.03, kScreen.b + 0.04}, kScreen);
  return WritePng(c.surface, path);
}

// Painted over the curves as the scope's last step: transparent except a hairline round the plot.
bool MakeScopePlane(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  cairo_t* cr = c.cr;
  const double l = kScopePlotInsetX, t = kScopePlotInsetY;
  const double r = spec.frameWidth - kScopePlotInsetX, b = spec.frameHeight - kScopePlotInsetY;
  cairo_set_line_width(cr, 1.0);
  cairo_rectangle(cr, l - 0.5, t - 0.5, r - l + 1, b - t + 1);
  cairo_set_source_rgba(cr, 0.55, 0.62, 0.70, 0.45);
  cairo_stroke(cr);
  return WritePng(c.surface, path);
}

// The bezel in front of the scope: opaque round the plane, transparent over all of it (the scope
// draws its labels in the plane's margins).
bool MakeScopeFront(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  cairo_t* cr = c.cr;
  const double w = spec.frameWidth, h = spec.frameHeight;
  const double px = kScopePlaneX - kScopeFrameX, py = kScopePlaneY - kScopeFrameY;
  const double pw = kScopePlaneWidth, ph = kScopePlaneHeight;
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  cairo_rectangle(cr, px, py, pw, ph);
  FillVertical(cr, 0, h, {0.25, 0.27, 0.29}, {0.14, 0.15, 0.16});
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_set_line_width(cr, 1.0);
  RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
  cairo_set_source_rgb(cr, 0.04, 0.04, 0.05);
  cairo_stroke(cr);
  RoundedRect(cr, 1.5, 1.5, w - 3, h - 3, 5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
  cairo_stroke(cr);
  // Recess round the screen: dark above and left, lit below and right.
  cairo_rectangle(cr, px - 1.5, py - 1.5, pw + 3, ph + 3);
  cairo_set_source_rgb(cr, 0.03, 0.03, 0.035);
  cairo_stroke(cr);
  cairo_move_to(cr, px - 2.5, py + ph + 2.5);
  cairo_line_to(cr, px + pw + 2.5, py + ph + 2.5);
  cairo_line_to(cr, px + pw + 2.5, py - 2.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
  cairo_stroke(cr);
  // The axis unit and the title on the upper rim.
  Text(cr, px + 2, py - 5, "dB", 9, true, Align::kLeft, kCaption, 0.5);
  Text(cr, w / 2, py - 5, "LOUDNESS AND GAIN", 9, true, Align::kCentre, kCaption, 1.5);
  Text(cr, px + pw - 2, py - 5, "TIME (s)", 9, true, Align::kRight, kCaption, 0.5);
  return WritePng(c.surface, path);
}

// ------------------------------------------------------------------ backplane

// The curve colour that each curve switch shows, as the scope paints it (a legend beside the
// switch: the scope itself draws none).
bool CurveColour(int param, Rgb* out) {
  switch (param) {
    case kInputOnOff: *out = {255 / 255.0, 127 / 255.0, 127 / 255.0}; return true;
    case kOutputOnOff: *out = {127 / 255.0, 127 / 255.0, 255 / 255.0}; return true;
    case kGainOnOff: *out = {127 / 255.0, 255 / 255.0, 127 / 255.0}; return true;
    case kRideOnOff: *out = {255 / 255.0, 255 / 255.0, 127 / 255.0}; return true;
    default: return false;
  }
}

void GroupPanel(cairo_t* cr, double l, double t, double r, double b) {
  RoundedRect(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1, 5);
  SetRgb(cr, kGroupFill);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  SetRgb(cr, kGroupEdge);
  cairo_stroke(cr);
}

// A group heading, in the header band just above the group's panel, with a rule to its right.
void Heading(cairo_t* cr, double x, double right, double baseline, const char* s) {
  const double width = Text(cr, x, baseline, s, 9, true, Align::kLeft, kHeading, 1.4);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, x + width + 6, baseline - 3.5);
  cairo_line_to(cr, right, baseline - 3.5);
  SetRgb(cr, kHeading, 0.35);
  cairo_stroke(cr);
}

// The light plate under a main knob's value text (the text is drawn black): the inner area with a
// dark rim one pixel wide round it.
void ValuePlate(cairo_t* cr, const Rect& inner) {
  RoundedRect(cr, inner.left - 1, inner.top - 1, inner.Width() + 2, inner.Height() + 2, 3);
  cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
  cairo_fill(cr);
  RoundedRect(cr, inner.left, inner.top, inner.Width(), inner.Height(), 2.5);
  cairo_pattern_t* g = cairo_pattern_create_linear(0, inner.top, 0, inner.bottom);
  cairo_pattern_add_color_stop_rgb(g, 0, kPlateFill.r - 0.10, kPlateFill.g - 0.10, kPlateFill.b - 0.10);
  cairo_pattern_add_color_stop_rgb(g, 0.25, kPlateFill.r, kPlateFill.g, kPlateFill.b);
  cairo_pattern_add_color_stop_rgb(g, 1, kPlateFill.r, kPlateFill.g, kPlateFill.b);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

constexpr double kCaptionSize = 9.5, kCaptionTracking = 0.6, kUnitSize = 8.5;
constexpr Rgb kUnit = Hex(0x8d939a);
constexpr int kTopCaptionBaseline = 27;    // captions of the top row, above its switches and knob
constexpr int kMainCaptionBaseline = 103;  // captions of the main row, above its knobs
constexpr int kHeadingBaseline = 83;       // group headings of the main row, over its panel

bool MakeBackplane(const ImageSpec& spec, const std::string& path) {
  Canvas c(spec);
  cairo_t* cr = c.cr;
  const double w = spec.frameWidth, h = spec.frameHeight;
  cairo_rectangle(cr, 0, 0, w, h);
  FillVertical(cr, 0, h, kPanelTop, kPanelBottom);

  // Header band with the product and maker names (the help menu's area).
  cairo_rectangle(cr, 0, 0, w, kHeaderBottom);
  SetRgb(cr, kHeaderFill);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_move_to(cr, 0, kHeaderBottom - 0.5);
  cairo_line_to(cr, w, kHeaderBottom - 0.5);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.07);
  cairo_stroke(cr);
  const ControlSpec& help = *FindControl(2);
  Text(cr, help.given.left + 12, 47, kPlugProductName, 30, true, Align::kLeft, Hex(0xe9ebed), 0.3, 1.0, false);
  // An info mark: the name opens the help menu.
  SetFont(cr, 30, true, false);
  cairo_text_extents_t name;
  cairo_text_extents(cr, kPlugProductName, &name);
  const double ix = help.given.left + 12 + name.x_advance + 16, iy = 25;
  cairo_set_line_width(cr, 1.2);
  cairo_new_path(cr);
  cairo_arc(cr, ix, iy, 6, 0, 2 * kPi);
  SetRgb(cr, Hex(0x9aa0a7));
  cairo_stroke(cr);
  Text(cr, ix, iy + 3.5, "i", 9, true, Align::kCentre, Hex(0x9aa0a7), 0.0, 1.0, false);
  cairo_rectangle(cr, help.given.left + 13, 55, 26, 2);
  SetRgb(cr, kAccent);
  cairo_fill(cr);
  Text(cr, help.given.left + 46, 60, kPlugMakerName, 11, false, Align::kLeft, Hex(0x9aa0a7), 1.6);

  // The main row: one panel, split into detector, rider and output groups.
  GroupPanel(cr, 28, kHeaderBottom + 2, 980, kScopeFrameY - 3);
  cairo_set_line_width(cr, 1.0);
  for (double x : {312.5, 884.5}) {
    cairo_move_to(cr, x, 100);
    cairo_line_to(cr, x, 186);
    SetRgb(cr, kGroupEdge);
    cairo_stroke(cr);
  }
  // Headings over the groups; the rider's rule stops short of the timing knob's value plate.
  Heading(cr, 40, 300, kHeadingBaseline, "DETECTOR");
  Heading(cr, 324, 540, kHeadingBaseline, "GAIN RIDER");
  Heading(cr, 896, 968, kHeadingBaseline, "OUTPUT");

  // Side columns of the scope.
  GroupPanel(cr, 26, kScopeFrameY, 114, kScopeFrameY + kScopeFrameHeight);
  GroupPanel(cr, 914, kScopeFrameY, 1000, kScopeFrameY + kScopeFrameHeight);

  for (const ControlSpec& ctl : kControls) {
    const Rect r = BoundsOf(ctl);
    const double cx = (r.left + r.right) / 2.0;
    switch (ctl.kind) {
      case ControlKind::kKnob: {
        const Rect plate = KnobValuePlate(ctl);
        ValuePlate(cr, plate);
        const bool topRow = r.top < kHeaderBottom;
        Text(cr, cx, topRow ? kTopCaptionBaseline : kMainCaptionBaseline, ctl.caption, kCaptionSize, true,
             Align::kCentre, kCaption, kCaptionTracking);
        // The unit under the plate; in the top row, where the main row's panel follows, beside it.
        if (topRow)
          Text(cr, plate.right + 4, (plate.top + plate.bottom) / 2.0 + 3, ctl.unit, kUnitSize, false, Align::kLeft,
               kUnit);
        else
          Text(cr, cx, plate.bottom + 10, ctl.unit, kUnitSize, false, Align::kCentre, kUnit, 0.4);
        break;
      }
      case ControlKind::kSwitch:
      case ControlKind::kPopupMenu: {
        double y;
        if (r.top < kHeaderBottom)
          y = kTopCaptionBaseline;
        else if (r.top < kScopeFrameY)
          y = kMainCaptionBaseline;
        else
          y = r.top - 5;  // scope column: over the switch
        Text(cr, cx, y, ctl.caption, kCaptionSize, true, Align::kCentre, kCaption, kCaptionTracking);
        Rgb curve;
        if (CurveColour(ctl.param, &curve)) {
          const double ly = (r.top + r.bottom) / 2.0;
          cairo_set_line_width(cr, 3.0);
          cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
          cairo_move_to(cr, r.right + 9, ly);
          cairo_line_to(cr, r.right + 30, ly);
          SetRgb(cr, curve);
          cairo_stroke(cr);
        }
        break;
      }
      case ControlKind::kScopeKnob:
        Text(cr, cx, r.top - 5, ctl.caption, kCaptionSize, true, Align::kCentre, kCaption, kCaptionTracking);
        break;
      case ControlKind::kRadioButtons: {
        Text(cr, cx, kTopCaptionBaseline, ctl.caption, kCaptionSize, true, Align::kCentre, kCaption, kCaptionTracking);
        for (int i = 0; i < 3; ++i) {
          const Rect b = RadioButtonRect(ctl, i);
          Text(cr, (b.left + b.right) / 2.0, b.bottom + 11, kAutomationButtonCaptions[i], 8.5, true, Align::kCentre,
               Hex(0x9aa0a7), 0.4);
        }
        break;
      }
      default: break;
    }
  }
  return WritePng(c.surface, path);
}

std::string BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "make_images");
    return 2;
  }
  const std::string dir = argv[1];
  if (!LoadFonts()) {
    FreeFonts();
    return 1;
  }
  int failures = 0;
  for (const ImageSpec& spec : kImages) {
    const std::string path = dir + "/" + BaseName(spec.file);
    bool ok = false;
    switch (spec.id) {
      case kImgBackplane: ok = MakeBackplane(spec, path); break;
      case kImgKnobLevel49:
      case kImgKnobLevel91:
      case kImgKnobFreq101:
      case kImgKnobSensitivity:
      case kImgKnobScope101:
      case kImgKnobSmall: ok = MakeKnob(spec, path); break;
      case kImgScopeBack: ok = MakeScopeBack(spec, path); break;
      case kImgScopePlane: ok = MakeScopePlane(spec, path); break;
      case kImgScopeFront: ok = MakeScopeFront(spec, path); break;
      case kImgButton: ok = MakeButton(spec, path); break;
      case kImgButtonReset: ok = MakeResetButton(spec, path); break;
      case kImgInputMode: ok = MakeInputMode(spec, path); break;
      default: break;
    }
    if (!ok) {
      std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
      ++failures;
    }
  }
  // Release the fonts and Cairo's caches, so a leak checker sees only leaks of our own.
  FreeFonts();
  return failures ? 1 : 0;
}
