// Drawing windows: their surfaces, the order views draw in, what an opaque view covers, and the
// system's own drawing of the window's background.
#include <cmath>

#include "CarbonInternal.h"
#include "Desktop.h"

using namespace carbonimpl;

// An empty a yields b unchanged, so a union can start from an empty rectangle without stretching
// to the origin. Boxes (0,0,10,10) and (20,5,10,10) give (0,0,30,15), gap included.
HIRect carbonimpl::Unite(const HIRect& a, const HIRect& b) {
  if (a.size.width <= 0 || a.size.height <= 0) return b;
  const CGFloat l = std::min(a.origin.x, b.origin.x), t = std::min(a.origin.y, b.origin.y);
  const CGFloat r = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat bt = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, r - l, bt - t);
}

namespace {

// The same grey as the background fill in StandardViewDraw; change both together.
constexpr uint32_t kWindowBackground = CGPixelRGBA(232, 232, 232);

// Strict comparisons: rectangles that only share an edge, such as x 0 to 10 and x 10 to 20, do not
// meet.
bool Meets(const HIRect& a, const HIRect& b) {
  return a.origin.x < b.origin.x + b.size.width && b.origin.x < a.origin.x + a.size.width &&
         a.origin.y < b.origin.y + b.size.height && b.origin.y < a.origin.y + a.size.height;
}

// Disjoint rectangles give a zero width or height, never a negative one.
HIRect Intersection(const HIRect& a, const HIRect& b) {
  const CGFloat l = std::max(a.origin.x, b.origin.x), t = std::max(a.origin.y, b.origin.y);
  const CGFloat r = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const CGFloat bt = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, std::max<CGFloat>(r - l, 0), std::max<CGFloat>(bt - t, 0));
}
// Shared edges count as contained, so a view covers another of exactly the same frame.
bool Contains(const HIRect& outer, const HIRect& inner) {
  return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
         inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width &&
         inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
}

// A view counts as visible only if its whole parent chain is.
bool Visible(ControlRef v) {
  for (ControlRef c = v; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

// Without a context the parameter is left out, which StandardViewDraw takes as nothing to paint.
// The context stays the caller's to release.
void SendDraw(ControlRef v, CGContextRef context) {
  EventRef e;
  CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
  SetParam(e, kEventParamDirectObject, typeControlRef, v);
  if (context) SetParam(e, kEventParamCGContextRef, typeCGContextRef, context);
  Dispatch(v->target, e);
  ReleaseEvent(e);
}

// Parents come before their children, so later entries paint on top. A hidden view drops its whole
// subtree.
void DrawOrder(ControlRef v, std::vector<ControlRef>* order) {
  if (!v->visible) return;
  order->push_back(v);
  for (ControlRef c : v->children) DrawOrder(c, order);
}

}  // namespace

namespace carbonimpl {

// Sizes round to the nearest pixel: 101 points at scale 1.5 make 152. Any change of size or scale
// replaces the invalid list with the whole content area, in points.
void EnsureSurface(WindowRef w) {
  const double scale = desktop::TheDesktop().backingScale;
  const int pw = static_cast<int>(std::lround(Width(w->content) * scale));
  const int ph = static_cast<int>(std::lround(Height(w->content) * scale));
  if (w->scale != scale || w->surface.width != pw || w->surface.height != ph) {
    w->scale = scale;
    w->surface.Resize(pw, ph, kWindowBackground);
    w->invalid.assign(1, CGRectMake(0, 0, Width(w->content), Height(w->content)));
  }
}

void UpdateWindow(WindowRef w, bool everything) {
  EnsureSurface(w);
  if (!w->root || (w->invalid.empty() && !everything)) return;
  HIRect area = everything ? CGRectMake(0, 0, Width(w->content), Height(w->content)) : HIRect{};
  for (const HIRect& r : w->invalid) area = Unite(area, r);
  // Cleared before any handler runs, so an area invalidated during drawing is kept for the next
  // update.
  w->invalid.clear();
  std::vector<ControlRef> order;
  DrawOrder(w->root, &order);
  auto frameOf = [w](ControlRef v) {
    if (v->kind == ViewKind::Root || v->kind == ViewKind::Content)
      return CGRectMake(0, 0, Width(w->content), Height(w->content));
    return ContentFrame(v);
  };
  for (size_t i = 0; i < order.size(); ++i) {
    ControlRef v = order[i];
    if (!Visible(v)) continue;  // an earlier draw may have hidden it
    const HIRect frame = frameOf(v);
    if (!Meets(frame, area)) continue;
    // A view whose invalid part an opaque view above covers whole is not drawn.
    const HIRect part = Intersection(frame, area);
    bool covered = false;
    // One opaque view must contain the whole part; two that cover half each do not count. Children
    // come later in the order, so an opaque child can suppress its parent's draw event.
    for (size_t j = i + 1; j < order.size() && !covered; ++j)
      covered = (order[j]->features & kHIViewFeatureIsOpaque) && Visible(order[j]) && Contains(frameOf(order[j]), part);
    if (covered) continue;
    CGContextRef ctx = nullptr;
    if (w->Composited()) {
      const double s = w->scale;
      // Maps view points to device pixels: at scale 2 with the frame at (10,20), local (5,5) lands
      // on (30,50).
      ctx = CGPixelSurfaceCreateContext(
          &w->surface, CGAffineTransform{s, 0, 0, s, s * frame.origin.x, s * frame.origin.y},
          CGRectMake(part.origin.x * s, part.origin.y * s, part.size.width * s, part.size.height * s));
    }
    SendDraw(v, ctx);
    CGContextRelease(ctx);
    // The handler may have disposed of the window, so w is only compared here, not dereferenced,
    // before the loop goes on.
    if (std::find(gWindows.begin(), gWindows.end(), w) == gWindows.end()) return;  // disposed while drawing
  }
}

OSStatus StandardViewDraw(ControlRef v, EventRef e) {
  CGContextRef ctx = nullptr;
  if (!GetParam(e, kEventParamCGContextRef, typeCGContextRef, &ctx) || !ctx) return noErr;
  if (v->kind == ViewKind::Content || v->kind == ViewKind::Root) {
    CGContextSetRGBFillColor(ctx, 232 / 255.0, 232 / 255.0, 232 / 255.0, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, Width(v->window->content), Height(v->window->content)));
  } else if (v->kind == ViewKind::EditText) {
    DrawEditText(v, ctx);
  }
  return noErr;
}

}  // namespace carbonimpl
