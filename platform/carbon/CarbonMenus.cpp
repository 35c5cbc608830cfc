// Menus, the menu list and popup menus answered by the desktop's user.
#include "CarbonInternal.h"
#include "Desktop.h"

struct OpaqueMenuRef : CFObject {
  MenuID id = 0;
  MenuAttributes attributes = 0;
  struct Item {
    // Retained by the item and released in the menu's destructor; null when the item was added
    // without text.
    CFStringRef text = nullptr;
    MenuItemAttributes attributes = 0;
    char mark = noMark;
    // The item holds its own reference, so a submenu outlives its creator's release for as long as
    // it is attached.
    MenuRef submenu = nullptr;
    URefCon refCon = 0;
  };
  std::vector<Item> items;
  URefCon refCon = 0;  // item 0: the menu's own
  ~OpaqueMenuRef() override;
};

namespace {
// Every menu from CreateNewMenu until its destructor runs; the entries hold no reference.
std::vector<MenuRef> gLiveMenus;
// The inserted menus, each holding one reference that DeleteMenu gives back.
std::vector<MenuRef> gMenuList;

// Item numbers count from 1, so item 0 gives null here and callers that accept it handle it first.
// The pointer goes into the items vector and does not survive an append or insert.
OpaqueMenuRef::Item* ItemOf(MenuRef menu, MenuItemIndex item) {
  if (!menu || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

// Writes one line per item, indented two spaces a level, with a submenu's lines straight after its
// item. A checked, disabled "Cut" at depth 1 becomes "  [x] Cut (disabled)".
void DescribeMenu(MenuRef menu, int depth, std::vector<std::string>* lines) {
  for (const auto& item : menu->items) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    if (item.attributes & kMenuItemAttrSeparator) {
      line += "-";
    } else {
      line += item.mark == checkMark ? "[x] " : "[ ] ";
      line += CFStringUTF8(item.text);
      if (item.attributes & kMenuItemAttrDisabled) line += " (disabled)";
      if (item.attributes & kMenuItemAttrSectionHeader) line += " (heading)";
    }
    lines->push_back(line);
    if (item.submenu) DescribeMenu(item.submenu, depth + 1, lines);
  }
}
}  // namespace

OpaqueMenuRef::~OpaqueMenuRef() {
  for (auto& item : items) {
    if (item.text) CFRelease(item.text);
    if (item.submenu) CFRelease(item.submenu);
  }
  std::erase(gLiveMenus, this);
}

// Gives the lowest positive id that no live menu has, whether or not it is in the menu list: with
// 1, 2 and 4 in use the answer is 3. Nothing is reserved, so two calls with no menu created in
// between give the same id.
SInt16 UniqueID(ResType) {
  for (SInt16 id = 1;; ++id)
    if (std::none_of(gLiveMenus.begin(), gLiveMenus.end(), [id](MenuRef m) { return m->id == id; })) return id;
}

OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* outMenu) {
  if (!outMenu) return paramErr;
  auto* m = new OpaqueMenuRef;
  m->id = id;
  m->attributes = attributes;
  gLiveMenus.push_back(m);
  *outMenu = m;
  return noErr;
}
void ReleaseMenu(MenuRef menu) {
  if (menu) CFRelease(menu);
}
void RetainMenu(MenuRef menu) {
  if (menu) CFRetain(menu);
}
// Drops one reference only; the menu lives on while the menu list or a parent item still holds it.
void DisposeMenu(MenuRef menu) { ReleaseMenu(menu); }
MenuID GetMenuID(MenuRef menu) { return menu ? menu->id : 0; }
UInt16 CountMenuItems(MenuRef menu) { return menu ? static_cast<UInt16>(menu->items.size()) : 0; }

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes, MenuCommand,
                                        MenuItemIndex* outIndex) {
  if (!menu) return paramErr;
  menu->items.push_back({text ? static_cast<CFStringRef>(CFRetain(text)) : nullptr, attributes, noMark, nullptr, 0});
  // The new item is last, so the size after the append is its 1-based number.
  if (outIndex) *outIndex = static_cast<MenuItemIndex>(menu->items.size());
  return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand) {
  if (!menu) return paramErr;
  // The new item lands behind afterItem: 0 puts it first, 2 makes it item 3, and a number past the
  // end appends it. Items behind it move up by one number.
  const size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + static_cast<long>(at),
                     {text ? static_cast<CFStringRef>(CFRetain(text)) : nullptr, attributes, noMark, nullptr, 0});
  return noErr;
}

// The caller gets a new string of its own and has to release it.
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText) {
  auto* it = ItemOf(menu, item);
  if (!it || !outText) return paramErr;
  *outText = CFStringCreateWithCString(nullptr, CFStringUTF8(it->text).c_str(), kCFStringEncodingUTF8);
  return noErr;
}
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* out) {
  auto* it = ItemOf(menu, item);
  if (!it || !out) return paramErr;
  *out = it->attributes;
  return noErr;
}
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  if (auto* it = ItemOf(menu, item)) it->mark = checked ? checkMark : noMark;
}
void GetItemMark(MenuRef menu, MenuItemIndex item, char* outMark) {
  auto* it = ItemOf(menu, item);
  if (outMark) *outMark = it ? it->mark : noMark;
}
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu) {
  auto* it = ItemOf(menu, item);
  if (!it) return paramErr;
  // Retain before release: if the same submenu is set again and the item holds its last reference,
  // the other order would free it.
  if (submenu) CFRetain(submenu);
  if (it->submenu) CFRelease(it->submenu);
  it->submenu = submenu;
  return noErr;
}
// The submenu is handed out without a reference for the caller; an item without one gives null and
// noErr.
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu) {
  auto* it = ItemOf(menu, item);
  if (!it || !outSubmenu) return paramErr;
  *outSubmenu = it->submenu;
  return noErr;
}
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon) {
  // Item 0 stands for the menu itself, whose refCon is kept apart from those of the items.
  if (menu && item == 0) {
    menu->refCon = refCon;
    return noErr;
  }
  auto* it = ItemOf(menu, item);
  if (!it) return paramErr;
  it->refCon = refCon;
  return noErr;
}
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* outRefCon) {
  if (menu && item == 0 && outRefCon) {
    *outRefCon = menu->refCon;
    return noErr;
  }
  auto* it = ItemOf(menu, item);
  if (!it || !outRefCon) return paramErr;
  *outRefCon = it->refCon;
  return noErr;
}

void InsertMenu(MenuRef menu, MenuID) {
  // A menu already listed is left alone, so the list holds at most one reference to it.
  if (!menu || std::find(gMenuList.begin(), gMenuList.end(), menu) != gMenuList.end()) return;
  CFRetain(menu);
  gMenuList.push_back(menu);
}
void DeleteMenu(MenuID id) {
  auto it = std::find_if(gMenuList.begin(), gMenuList.end(), [id](MenuRef m) { return m->id == id; });
  if (it == gMenuList.end()) return;
  MenuRef m = *it;
  // The entry goes before the release, which may destroy the menu and would leave a dangling
  // pointer in the list.
  gMenuList.erase(it);
  CFRelease(m);
}
// Searches inserted menus only, so a live menu that was never inserted is not found. The result
// carries no reference for the caller.
MenuRef GetMenuRef(MenuID id) {
  auto it = std::find_if(gMenuList.begin(), gMenuList.end(), [id](MenuRef m) { return m->id == id; });
  return it == gMenuList.end() ? nullptr : *it;
}

// Returns the chosen item's menu id in the high 16 bits and its 1-based number in the low 16, or 0
// when nothing was chosen.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short) {
  if (!menu) return 0;
  desktop::Desktop& desk = desktop::TheDesktop();
  // The menu tracks the mouse until the button goes up: a press in progress ends in it.
  if (desk.buttonHeld) desk.pressTrackedByMenu = true;
  desktop::ShownMenu shown;
  shown.left = left;
  shown.top = top;
  DescribeMenu(menu, 0, &shown.lines);
  SInt32 result = 0;
  // Each call uses up one queued answer; with none queued the menu counts as dismissed and the
  // result stays 0.
  if (!desk.menuAnswers.empty()) {
    shown.answered = true;
    const std::vector<int> path = desk.menuAnswers.front().itemPath;
    desk.menuAnswers.pop_front();
    MenuRef at = menu;
    for (size_t level = 0; level < path.size() && at; ++level) {
      // Path entries count from 0 and items from 1. The path {2, 0} opens the third item's submenu
      // and picks its first item; with submenu id 130 the result is (130 << 16) | 1 = 8519681.
      auto* item = ItemOf(at, static_cast<MenuItemIndex>(path[level] + 1));
      if (!item) break;
      const bool last = level + 1 == path.size();
      if (!last) {
        // An item without a submenu makes this null, which ends the loop with nothing chosen.
        at = item->submenu;
        continue;
      }
      // Separators, headings and disabled items cannot be chosen.
      if (!(item->attributes & (kMenuItemAttrDisabled | kMenuItemAttrSeparator | kMenuItemAttrSectionHeader)) &&
          !item->submenu)
        result = (static_cast<SInt32>(at->id) << 16) | (path[level] + 1);
    }
  }
  // Recorded whether or not an answer was waiting.
  desk.shownMenus.push_back(std::move(shown));
  return result;
}

namespace carbon {
int LiveMenuCount() { return static_cast<int>(gLiveMenus.size()); }
int MenuListCount() { return static_cast<int>(gMenuList.size()); }
}  // namespace carbon
