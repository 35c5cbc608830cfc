/*
 * Builds and draws a tree of views, and makes views by class name through a process-wide registry
 * of creators. AddView ties these together: it parses the description, asks the registry for a
 * view, sets its ID and bounds, and hands it to the tree. Drawing runs from parent to children.
 * The registry has no lock, so registering and creating must not overlap across threads.
 */
#include "CPlugInView.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

std::map<std::string, FicViewCreator>& Registry() {
  // Built on first use, so registrations made during static initialisation of other files find it
  // ready.
  static std::map<std::string, FicViewCreator> registry;
  return registry;
}

bool Meets(const Rect& a, const Rect& b) {
  // Strict comparisons leave out shared edges: spans 0 to 10 and 10 to 20 do not meet.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Saturates where a bare cast would wrap: 40000 becomes 32767, not -25536.
short ToShort(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

}  // namespace

CPlugInView::CPlugInView() = default;
CPlugInView::~CPlugInView() = default;

void CPlugInView::AddSubView(CPlugInView* view) {
  if (!view) return;
  // The view must not belong to another parent already, since each parent deletes its sub-views.
  view->mParent = this;
  mSubViews.emplace_back(view);
}

CPlugInView* CPlugInView::GetSubView(int index) const {
  return index >= 0 && index < GetSubViewCount() ? mSubViews[static_cast<size_t>(index)].get() : nullptr;
}

void CPlugInView::Draw(const Rect* area) {
  // The parent paints first so that sub-views land on top. A sub-view outside the area is skipped
  // with its whole subtree, and the area is passed on unshifted, so all bounds share one
  // coordinate system.
  PaintArea(area);
  for (const auto& view : mSubViews)
    if (!area || Meets(*area, view->GetBounds())) view->Draw(area);
}

void CPlugInView::PaintArea(const Rect*) {}

CCustomView::CCustomView() { SetClassName("CCustomView"); }

CNoResourceView::CNoResourceView() { SetClassName("CNoResourceView"); }

CNoResourceView::CNoResourceView(int width, int height) : CNoResourceView() { SetSize(width, height); }

void CNoResourceView::SetSize(int width, int height) {
  const Rect b = GetBounds();
  SetBounds(Rect{b.top, b.left, ToShort(b.top + height), ToShort(b.left + width)});
}

CPlugInView* CNoResourceView::AddView(const char* description, int left, int top, int width, int height,
                                      int /*options*/) {
  std::string className;
  OSType viewId = 0;
  if (!ParseViewDescription(description, &className, &viewId)) return nullptr;
  CPlugInView* view = CViewClassRegistry::Create(className.c_str());
  if (!view) return nullptr;
  view->SetViewID(viewId);
  // Rect lists top before left: left 10, top 20, width 100, height 50 gives {20, 10, 70, 110}.
  view->SetBounds(Rect{ToShort(top), ToShort(left), ToShort(top + height), ToShort(left + width)});
  AddSubView(view);
  return view;
}

void CViewClassRegistry::Register(const char* className, FicViewCreator creator) {
  if (!className || !*className || !creator) return;
  Registry()[className] = std::move(creator);
}

bool CViewClassRegistry::IsRegistered(const char* className) { return className && Registry().count(className) != 0; }

int CViewClassRegistry::Count() { return static_cast<int>(Registry().size()); }

CPlugInView* CViewClassRegistry::Create(const char* className) {
  if (!className) return nullptr;
  auto it = Registry().find(className);
  if (it == Registry().end()) return nullptr;
  // Copies, so that a creator may touch the registry.
  const std::string name = it->first;
  const FicViewCreator creator = it->second;
  CPlugInView* view = creator();
  // Replaces the name that the view's constructor set, such as "CCustomView".
  if (view) view->SetClassName(name);
  return view;
}

void CViewClassRegistry::Clear() { Registry().clear(); }

// "!Knob[('Gain')]" gives "Knob" and the ID 'Gain'; "!Knob" gives ID 0. The outputs are written
// only on success, and either may be null.
bool ParseViewDescription(const char* description, std::string* className, OSType* viewId) {
  if (!description || description[0] != '!') return false;
  const char* name = description + 1;
  const char* end = std::strchr(name, '[');
  const size_t length = end ? static_cast<size_t>(end - name) : std::strlen(name);
  if (length == 0) return false;
  OSType id = 0;
  if (end) {
    // Exactly "[('" four characters "')]".
    if (std::strlen(end) != 10 || std::strncmp(end, "[('", 3) != 0 || std::strcmp(end + 7, "')]") != 0) return false;
    // The first character ends up in the highest byte. The unsigned cast stops characters above
    // 127 from spreading their sign bit over the others.
    for (int i = 0; i < 4; ++i) id = (id << 8) | static_cast<uint8_t>(end[3 + i]);
  }
  if (className) className->assign(name, length);
  if (viewId) *viewId = id;
  return true;
}
