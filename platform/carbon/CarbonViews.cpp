// Views and controls: the HIView tree, frames and invalidation, control data, the keyboard
// focus, font families and coordinate conversions.
#include <cstring>

#include "CarbonInternal.h"

using namespace carbonimpl;

namespace carbonimpl {

// Climbs to the topmost ancestor and compares it with the window's root, so a view not yet
// embedded, or one under a detached parent, is not in the tree. Null gives false.
bool InTree(ControlRef v) {
  while (v && v->parent) v = v->parent;
  return v && v->window && v == v->window->root;
}

// The view's origin in the window's content coordinates (composited root views
// cover the whole structure, so the content view sits below the title bar at 0).
CGPoint ContentOrigin(ControlRef v) {
  CGPoint p{0, 0};
  // The climb stops at the content view or the root, whose own origins are offsets against the
  // title bar and must not be added. A view at (10, 20) inside a pane at (5, 5) gives (15, 25).
  for (ControlRef c = v; c && c->kind != ViewKind::Root && c->kind != ViewKind::Content; c = c->parent) {
    p.x += c->frame.origin.x;
    p.y += c->frame.origin.y;
  }
  return p;
}

// The frame of a view in the window's content coordinates.
HIRect ContentFrame(ControlRef v) {
  const CGPoint o = ContentOrigin(v);
  return CGRectMake(o.x, o.y, v->frame.size.width, v->frame.size.height);
}

// The view's origin in the window's coordinates (the structure's top-left corner).
CGPoint WindowOrigin(ControlRef v) {
  // The root already starts at the structure's corner, so the title bar must not be added for it.
  if (v->kind == ViewKind::Root) return CGPointMake(0, 0);
  const CGPoint o = ContentOrigin(v);
  return CGPointMake(o.x, o.y + kWindowTitleBarHeight);
}

// Drawing takes the union of what was invalidated, in order, so it is gathered as it comes: a
// window that waits long to be drawn holds one rectangle, not one for every invalidation.
void Invalidate(WindowRef w, const HIRect& contentRect) {
  if (w->invalid.empty())
    w->invalid.push_back(contentRect);
  else
    w->invalid.front() = Unite(w->invalid.front(), contentRect);
}

// The view's area is drawn again at the next update.
void Redisplay(ControlRef v) {
  if (InTree(v)) Invalidate(v->window, ContentFrame(v));
}

// The window owns the new control through its controls list, and the pointer returned is borrowed.
// The control has no parent yet: until it is embedded or made the root, InTree is false for it and
// invalidations are skipped.
ControlRef NewControl(WindowRef w, ViewKind kind, const HIRect& frame) {
  auto c = std::make_unique<OpaqueControlRef>();
  c->kind = kind;
  c->window = w;
  c->frame = frame;
  ControlRef raw = c.get();
  // The window's target follows the control's in the chain, so the host's window handler comes
  // after the control's own.
  raw->target->next = w->target;
  if (kind == ViewKind::EditText) {
    raw->target->standard = [raw](EventRef e) {
      if (e->eventClass == kEventClassKeyboard && (e->kind == kEventRawKeyDown || e->kind == kEventRawKeyRepeat))
        return StandardEditKey(raw, e);
      if (e->eventClass == kEventClassControl && e->kind == kEventControlDraw) return StandardViewDraw(raw, e);
      return eventNotHandledErr;
    };
  } else {
    raw->target->standard = [raw](EventRef e) {
      if (e->eventClass == kEventClassControl && e->kind == kEventControlDraw) return StandardViewDraw(raw, e);
      return eventNotHandledErr;
    };
  }
  w->controls.push_back(std::move(c));
  return raw;
}

}  // namespace carbonimpl

namespace {

// Turns edges into origin and size: top 10, left 20, bottom 30, right 120 becomes origin (20, 10)
// and size 100 by 20.
HIRect RectToFrame(const Rect* r) { return CGRectMake(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// Cuts both directions of the link. It invalidates nothing, so a caller that wants the old area
// redrawn must see to that first.
void Detach(ControlRef v) {
  if (!v->parent) return;
  auto& siblings = v->parent->children;
  std::erase(siblings, v);
  v->parent = nullptr;
}

void CollectTree(ControlRef v, std::vector<ControlRef>* out) {
  out->push_back(v);
  for (ControlRef c : v->children) CollectTree(c, out);
}

}  // namespace

HIViewRef HIViewGetRoot(WindowRef window) { return window ? window->root : nullptr; }

// Answers only the window-content ID, and takes it from start's window instead of searching below
// start. Any other ID, or a window without a content view, gives errUnknownControl.
OSStatus HIViewFindByID(HIViewRef start, HIViewID id, HIViewRef* outView) {
  if (!start || !outView) return paramErr;
  if (id.signature == kHIViewWindowContentID.signature && id.id == kHIViewWindowContentID.id &&
      start->window->contentView) {
    *outView = start->window->contentView;
    return noErr;
  }
  return errUnknownControl;
}

OSStatus GetRootControl(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  *outControl = window->root;
  return window->root ? noErr : errNoRootControl;
}

// Serves windows created without a root; a composited one got its root in CreateNewWindow and is
// refused here.
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  if (window->root) return paramErr;  // a window has one root
  window->root =
      NewControl(window, ViewKind::RootControl, CGRectMake(0, 0, Width(window->content), Height(window->content)));
  *outControl = window->root;
  return noErr;
}

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl) {
  if (!window || !bounds || !outControl) return paramErr;
  *outControl = NewControl(window, ViewKind::UserPane, RectToFrame(bounds));
  (*outControl)->features = features;
  return noErr;
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean,
                                      const ControlFontStyleRec* style, ControlRef* outControl) {
  if (!window || !bounds || !outControl) return paramErr;
  ControlRef c = NewControl(window, ViewKind::EditText, RectToFrame(bounds));
  if (text) c->text = CFDecodeUTF8(text->utf8);
  if (style) c->font = *style;
  *outControl = c;
  return noErr;
}

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child) {
  if (!parent || !child || parent->window != child->window || parent == child) return paramErr;
  // Detached first so that the child is in one children list only. Adding it to its present parent
  // again moves it to the end, where HitControl tries it first.
  Detach(child);
  child->parent = parent;
  parent->children.push_back(child);
  // Has to follow the linking, since a view outside the tree is not invalidated.
  HIViewSetNeedsDisplay(child, true);
  return noErr;
}

OSStatus EmbedControl(ControlRef control, ControlRef container) { return HIViewAddSubview(container, control); }

OSStatus HIViewRemoveFromSuperview(HIViewRef view) {
  if (!view) return paramErr;
  // Done while the view is still attached; after Detach, InTree would be false and the old area
  // would not be redrawn.
  if (InTree(view)) Invalidate(view->window, ContentFrame(view));
  Detach(view);
  return noErr;
}

// Destroys the control and everything embedded in it. The subtree is gathered, marked dead and
// stripped from the window's pointers before the first control is freed, because those steps still
// read the controls.
void DisposeControl(ControlRef control) {
  if (!control) return;
  WindowRef w = control->window;
  HIViewRemoveFromSuperview(control);
  std::vector<ControlRef> doomed;
  CollectTree(control, &doomed);
  for (ControlRef c : doomed) {
    // A dispatch in progress can hold the target beyond the control's life, so the flag records
    // that the owner is gone.
    c->target->alive = false;
    if (w->focus == c) w->focus = nullptr;
    if (w->root == c) w->root = nullptr;
    if (w->contentView == c) w->contentView = nullptr;
  }
  std::erase_if(w->controls,
                [&](const auto& c) { return std::find(doomed.begin(), doomed.end(), c.get()) != doomed.end(); });
}

OSStatus CountSubControls(ControlRef control, UInt16* outCount) {
  if (!control || !outCount) return paramErr;
  *outCount = static_cast<UInt16>(control->children.size());
  return noErr;
}
HIViewRef HIViewGetSuperview(HIViewRef view) { return view ? view->parent : nullptr; }
WindowRef GetControlOwner(ControlRef control) { return control ? control->window : nullptr; }
EventTargetRef GetControlEventTarget(ControlRef control) { return control ? control->target.get() : nullptr; }

OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame) {
  if (!view || !frame) return paramErr;
  // The area before the change is invalidated here and the area after it below, so that the place
  // the view leaves is repainted too.
  if (InTree(view)) Invalidate(view->window, ContentFrame(view));
  view->frame = *frame;
  if (InTree(view)) Invalidate(view->window, ContentFrame(view));
  return noErr;
}
OSStatus HIViewGetFrame(HIViewRef view, HIRect* outFrame) {
  if (!view || !outFrame) return paramErr;
  *outFrame = view->frame;
  return noErr;
}
void SetControlBounds(ControlRef control, const Rect* bounds) {
  if (!control || !bounds) return;
  const HIRect f = RectToFrame(bounds);
  HIViewSetFrame(control, &f);
}
// Each edge is cut to a whole number by itself: x 10.6 with width 20.6 gives left 10 and right 31.
Rect* GetControlBounds(ControlRef control, Rect* out) {
  const HIRect& f = control->frame;
  *out = Rect{static_cast<short>(f.origin.y), static_cast<short>(f.origin.x),
              static_cast<short>(f.origin.y + f.size.height), static_cast<short>(f.origin.x + f.size.width)};
  return out;
}
void SizeControl(ControlRef control, SInt16 width, SInt16 height) {
  if (!control) return;
  HIRect f = control->frame;
  f.size = CGSizeMake(width, height);
  HIViewSetFrame(control, &f);
}

OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay) {
  if (!view) return paramErr;
  if (needsDisplay && InTree(view)) Invalidate(view->window, ContentFrame(view));
  return noErr;
}

OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay) {
  if (!view || !rect) return paramErr;
  if (!needsDisplay || !InTree(view)) return noErr;
  const CGPoint o = ContentOrigin(view);
  // The rectangle comes in the view's own coordinates and is not clipped to the view. With the
  // view's origin at (15, 25), (2, 3) becomes (17, 28).
  Invalidate(view->window, CGRectMake(o.x + rect->origin.x, o.y + rect->origin.y, rect->size.width, rect->size.height));
  return noErr;
}

OSStatus HIViewSetVisible(HIViewRef view, Boolean visible) {
  if (!view) return paramErr;
  // Needed for hiding as well as showing, since hiding uncovers what lies behind the view.
  if (InTree(view)) Invalidate(view->window, ContentFrame(view));
  view->visible = visible;
  return noErr;
}
void ShowControl(ControlRef control) { HIViewSetVisible(control, true); }
void HideControl(ControlRef control) { HIViewSetVisible(control, false); }
// Looks at the control's own flag; a visible control in a hidden parent still gives true.
Boolean IsControlVisible(ControlRef control) { return control && control->visible; }

OSStatus HIViewRender(HIViewRef view) {
  if (!view) return paramErr;
  UpdateWindow(view->window, false);
  return noErr;
}

void UpdateControls(WindowRef window, void*) {
  if (window) UpdateWindow(window, true);
}

// Each tag demands exactly its own data size. A failed check returns before anything is changed,
// and a successful change redraws the control.
OSStatus SetControlData(ControlRef control, ControlPartCode, ResTypeTag tag, ByteCount size, const void* data) {
  if (!control || !data) return paramErr;
  switch (tag) {
    case kControlEditTextCFStringTag: {
      if (size != sizeof(CFStringRef)) return paramErr;
      CFStringRef s;
      std::memcpy(&s, data, sizeof s);
      control->text = s ? CFDecodeUTF8(s->utf8) : std::u32string();
      // Puts the caret at the end, which also keeps the selection within the new text.
      control->selStart = control->selEnd = static_cast<int>(control->text.size());
      break;
    }
    case kControlEditTextSelectionTag: {
      if (size != sizeof(ControlEditTextSelectionRec)) return paramErr;
      ControlEditTextSelectionRec sel;
      std::memcpy(&sel, data, sizeof sel);
      const int n = static_cast<int>(control->text.size());
      control->selStart = std::clamp<int>(sel.selStart, 0, n);
      // Clamping the end against the start keeps them in order: with five characters, 3 to 99
      // becomes 3 to 5, and 4 to 2 becomes an empty selection at 4.
      control->selEnd = std::clamp<int>(sel.selEnd, control->selStart, n);
      break;
    }
    case kControlEditTextSingleLineTag:
      if (size != sizeof(Boolean)) return paramErr;
      control->singleLine = *static_cast<const Boolean*>(data) != 0;
      break;
    case kControlFontStyleTag:
      if (size != sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(&control->font, data, sizeof control->font);
      break;
    default: return errUnknownControl;
  }
  Redisplay(control);
  return noErr;
}

// A buffer larger than needed is accepted here. The size is reported before the buffer is checked,
// so a call with no buffer still learns it, although it returns paramErr.
OSStatus GetControlData(ControlRef control, ControlPartCode, ResTypeTag tag, ByteCount bufferSize, void* buffer,
                        ByteCount* actualSize) {
  if (!control) return paramErr;
  switch (tag) {
    case kControlEditTextCFStringTag: {
      if (actualSize) *actualSize = sizeof(CFStringRef);
      if (!buffer || bufferSize < sizeof(CFStringRef)) return paramErr;
      const std::string utf8 = EncodeUtf8(control->text);
      // Each call creates a new string, which the caller has to release.
      CFStringRef s = CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8);
      std::memcpy(buffer, &s, sizeof s);
      return noErr;
    }
    case kControlEditTextSelectionTag: {
      if (actualSize) *actualSize = sizeof(ControlEditTextSelectionRec);
      if (!buffer || bufferSize < sizeof(ControlEditTextSelectionRec)) return paramErr;
      const ControlEditTextSelectionRec sel{static_cast<SInt16>(control->selStart),
                                            static_cast<SInt16>(control->selEnd)};
      std::memcpy(buffer, &sel, sizeof sel);
      return noErr;
    }
    case kControlFontStyleTag:
      if (actualSize) *actualSize = sizeof(ControlFontStyleRec);
      if (!buffer || bufferSize < sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(buffer, &control->font, sizeof control->font);
      return noErr;
    default: return errUnknownControl;
  }
}

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part) {
  if (!window) return errInvalidWindowRef;
  // Both the control that loses the focus and the one that gains it are redrawn. No control, or
  // kControlFocusNoPart, clears the focus.
  if (window->focus) Redisplay(window->focus);
  window->focus = (control && part != kControlFocusNoPart) ? control : nullptr;
  if (window->focus) Redisplay(window->focus);
  return noErr;
}
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl) {
  if (!window || !outControl) return errInvalidWindowRef;
  *outControl = window->focus;
  return noErr;
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
  if (!name || name[0] == 0) return kInvalidFontFamily;
  // A stable family number for a name: a small hash kept positive.
  unsigned h = 0;
  // The name is a Pascal string with its length in the first byte, so the characters start at
  // index 1. "AB" gives 65 * 31 + 66 = 2081 and family 2082; results lie between 1 and 30000.
  for (int i = 1; i <= name[0]; ++i) h = h * 31 + name[i];
  const auto family = static_cast<FMFontFamily>(1 + h % 30000);
  FontFamilies().emplace(family, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
  return family;
}

// Goes through window coordinates; a null source or destination stands for the window itself. From
// a view at (15, 25) to one at (10, 10), the point (1, 1) becomes (6, 16), as the title bar is
// added and taken away again.
OSStatus HIViewConvertPoint(HIPoint* ioPoint, HIViewRef source, HIViewRef destination) {
  if (!ioPoint) return paramErr;
  if (source && destination && source->window != destination->window) return paramErr;
  if (source) {
    const CGPoint o = WindowOrigin(source);
    ioPoint->x += o.x;
    ioPoint->y += o.y;
  }
  if (destination) {
    const CGPoint o = WindowOrigin(destination);
    ioPoint->x -= o.x;
    ioPoint->y -= o.y;
  }
  return noErr;
}

// Converts only from a view's coordinates; other sources, and destinations not listed, leave the
// rectangle as it was.
void HIRectConvert(HIRect* rect, HICoordinateSpace source, void* sourceObject, HICoordinateSpace destination, void*) {
  if (!rect || source != kHICoordSpaceView || !sourceObject) return;
  auto* v = static_cast<ControlRef>(sourceObject);
  const CGPoint o = ContentOrigin(v);
  const Rect& c = v->window->content;
  switch (destination) {
    case kHICoordSpaceWindow:
      rect->origin.x += o.x;
      rect->origin.y += o.y + kWindowTitleBarHeight;
      break;
    case kHICoordSpace72DPIGlobal:
      // The content rectangle already lies below the title bar in global coordinates, so the bar's
      // height is not added as it is for the window space.
      rect->origin.x += o.x + c.left;
      rect->origin.y += o.y + c.top;
      break;
    case kHICoordSpaceScreenPixel: {
      // The scale is applied after the move to global coordinates, and to the size too. A 30 by 40
      // rectangle at the origin of a view at (10, 20), with content at (100, 200) and scale 2,
      // becomes (220, 440) with size 60 by 80.
      const double s = v->window->scale;
      *rect = CGRectMake((rect->origin.x + o.x + c.left) * s, (rect->origin.y + o.y + c.top) * s, rect->size.width * s,
                         rect->size.height * s);
      break;
    }
    default: break;
  }
}
