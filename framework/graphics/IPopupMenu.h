#pragma once
// The popup menu model shown by IGraphics::OpenPopupMenu: items with flags and optional submenus.
#include <wdl/ptrlist.h>
#include <wdl/wdlstring.h>

class IPopupMenu;

class IPopupMenuItem {
public:
  enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

  IPopupMenuItem(const char* label, int flags = kNoFlags, IPopupMenu* child = nullptr)
      : mLabel(label), mChildMenu(child), mItemFlags(flags) {}

  const char* Label() const { return mLabel.Get(); }
  IPopupMenu* ChildMenu() const { return mChildMenu; }
  int Flags() const { return mItemFlags; }
  bool IsChecked() const { return (mItemFlags & kChecked) != 0; }
  bool IsSeparator() const { return (mItemFlags & kSeparator) != 0; }
  bool IsDisabled() const { return (mItemFlags & kDisabled) != 0; }
  bool IsTitle() const { return (mItemFlags & kTitle) != 0; }
  void SetChecked(bool checked) { mItemFlags = checked ? (mItemFlags | kChecked) : (mItemFlags & ~kChecked); }
  void SetChildMenu(IPopupMenu* child) { mChildMenu = child; }

  WDL_String mLabel;
  IPopupMenu* mChildMenu;  // a submenu, not owned by the item
  int mItemFlags;
};

class IPopupMenu {
public:
  enum Numbering { kNumberingNone = 0, kNumbering1 = 1, kNumbering02 = 2, kNumbering03 = 3 };

  IPopupMenu() = default;
  ~IPopupMenu() { ClearItems(); }
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  int ItemCount() const { return mEntries.GetSize(); }
  // Null when index is outside 0..count - 1.
  IPopupMenuItem* ItemAt(int index) const { return mEntries.Get(index); }
  // Position -1 appends; any other position is clamped to 0..count. The menu takes the item.
  IPopupMenuItem* InsertItem(IPopupMenuItem* item, int position = -1);
  IPopupMenuItem* InsertItemText(const char* text, int position = -1, int flags = IPopupMenuItem::kNoFlags);
  // False, changing nothing, when index is outside the list.
  bool SetItemChecked(int index, bool checked);
  // Checks index and clears every other item; an index outside the list clears all.
  void CheckOnly(int index);
  // Deletes the items, last first; submenus are left alone.
  void ClearItems() { mEntries.Empty(true); }

  // The prefix of item index's text under mNumbering ("" for none), e.g. "03: ".
  WDL_String NumberPrefix(int index) const;

  int mNumbering = kNumberingNone;
  int mChosenIndex = -1;  // set by the platform on the menu the user chose from
  bool mMenuFlag = false;
  WDL_PtrList<IPopupMenuItem> mEntries;
};
