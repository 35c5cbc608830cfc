// Menus, their items, and popping them up for the desktop's user.
#include <algorithm>

#include "CocoaInternal.h"
#include "Desktop.h"

// ---- Menus ----
NSMenuItem::~NSMenuItem() {
  if (mSubmenu) mSubmenu->release();
}
NSMenuItem* NSMenuItem::separatorItem() {
  auto* item = new NSMenuItem;
  item->mSeparator = true;
  // The pool owns the new item's first reference; it lasts beyond the pool only if something, such
  // as addItem, retains it.
  item->autorelease();
  return item;
}
std::string NSMenuItem::description() const {
  const std::string base = NSObject::description();
  // Reopens the base text by dropping its closing bracket: "<NSMenuItem: 0x10>" with the title
  // Open becomes "<NSMenuItem: 0x10 "Open">".
  return base.substr(0, base.size() - 1) + (mSeparator ? " separator>" : " \"" + mTitle + "\">");
}
void NSMenuItem::setSubmenu(NSMenu* menu) {
  // Retaining first lets the same submenu be set again without its count reaching zero in between.
  if (menu) menu->retain();
  if (mSubmenu) mSubmenu->release();
  mSubmenu = menu;
}

NSMenu::~NSMenu() {
  for (NSMenuItem* item : mItems) {
    // An item someone else retains outlives the menu, so its back pointer is cleared first.
    item->mMenu = nullptr;
    item->release();
  }
}
NSMenu* NSMenu::initWithTitle(const NSStringRef& title) {
  mTitle = title ? title->str() : std::string();
  return this;
}
NSMenuItem* NSMenu::addItemWithTitle_action_keyEquivalent(const NSStringRef& title, const std::string& action,
                                                          const NSStringRef& keyEquivalent) {
  // The reference from new goes to mItems, so the returned pointer is borrowed; addItem, given an
  // item others own, has to retain instead.
  auto* item = new NSMenuItem;
  item->mTitle = title ? title->str() : std::string();
  item->mAction = action;
  item->mKeyEquivalent = keyEquivalent ? keyEquivalent->str() : std::string();
  item->mMenu = this;
  mItems.push_back(item);
  return item;
}
void NSMenu::addItem(NSMenuItem* item) {
  if (!item) return;
  item->retain();
  item->mMenu = this;
  mItems.push_back(item);
}
NSInteger NSMenu::indexOfItem(NSMenuItem* item) const {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  return it == mItems.end() ? -1 : static_cast<NSInteger>(it - mItems.begin());
}

namespace {
// Writes items depth first, a submenu's lines right after its parent's and two spaces deeper: a
// checked, disabled item Big at depth 1 gives "  [x] Big (disabled)".
void DescribeMenu(const NSMenu* menu, int depth, std::vector<std::string>* lines) {
  for (const NSMenuItem* item : menu->itemArray()) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (item->isSeparatorItem()) {
      line += "-";
    } else {
      line += item->state() == NSOnState ? "[x] " : "[ ] ";
      line += item->title()->str();
      if (!item->isEnabled()) line += " (disabled)";
      if (item->indentationLevel() > 0) line += " (indented)";
    }
    lines->push_back(line);
    if (item->submenu()) DescribeMenu(item->submenu(), depth + 1, lines);
  }
}
}  // namespace

void NSMenu::popUpContextMenu_withEvent_forView(NSMenu* menu, NSEvent* event, NSView* view) {
  if (!menu || !event || !view) return;
  // The action run below may drop the last outside reference to the menu or the view.
  menu->retain();
  view->retain();
  desktop::Desktop& desk = desktop::TheDesktop();
  desktop::ShownMenu shown;
  // Window coordinates grow upwards from the bottom, the shown position downwards from the top:
  // with a display height of 768, a frame at y 100 and a click at y 50, top is 618. If no window
  // has the event's number, the position is left unset.
  if (NSWindow* w = NSApp->WindowWithNumber(event->windowNumber())) {
    const NSRect f = w->frame();
    shown.left = static_cast<int>(f.origin.x + event->locationInWindow().x);
    shown.top = static_cast<int>(desk.displayHeight - (f.origin.y + event->locationInWindow().y));
  }
  DescribeMenu(menu, 0, &shown.lines);
  NSMenuItem* chosen = nullptr;
  if (!desk.menuAnswers.empty()) {
    shown.answered = true;
    // Copied, because pop_front destroys the answer it came from.
    const std::vector<int> path = desk.menuAnswers.front().itemPath;
    desk.menuAnswers.pop_front();
    NSMenu* at = menu;
    // Each index but the last must lead into a submenu: {2, 0} opens item 2 and picks its first
    // entry. An index out of range or an item without a submenu ends the walk with nothing chosen.
    for (size_t level = 0; level < path.size() && at; ++level) {
      if (path[level] < 0 || path[level] >= at->numberOfItems()) break;
      NSMenuItem* item = at->itemArray()[static_cast<size_t>(path[level])];
      if (level + 1 < path.size()) {
        at = item->submenu();
        continue;
      }
      if (!item->isSeparatorItem() && item->isEnabled() && !item->submenu() && !item->action().empty()) chosen = item;
    }
  }
  // Recorded even when no answer was waiting, and before the action runs, so a menu popped up by
  // that action is listed after this one.
  desk.shownMenus.push_back(std::move(shown));
  if (chosen) {
    chosen->retain();
    // The action climbs the responder chain from the view until one responder reports it handled.
    for (NSResponder* r = view; r; r = r->nextResponder())
      if (r->performAction(chosen->action(), chosen)) break;
    chosen->release();
  }
  view->release();
  menu->release();
}
