/*
 * Keeps a popup menu's items in order, with their check marks and number prefixes. An item's place
 * in the list is also the index by which a choice is reported.
 */
#include "IPopupMenu.h"

IPopupMenuItem* IPopupMenu::InsertItem(IPopupMenuItem* item, int position) {
  if (!item) return nullptr;
  const int count = mEntries.GetSize();
  // -1 is tested before the clamp below, which would put the item first.
  if (position == -1 || position > count) position = count;
  if (position < 0) position = 0;
  mEntries.Insert(position, item);
  return item;
}

IPopupMenuItem* IPopupMenu::InsertItemText(const char* text, int position, int flags) {
  return InsertItem(new IPopupMenuItem(text, flags), position);
}

bool IPopupMenu::SetItemChecked(int index, bool checked) {
  IPopupMenuItem* item = mEntries.Get(index);
  if (!item) return false;
  item->SetChecked(checked);
  return true;
}

void IPopupMenu::CheckOnly(int index) {
  for (int i = 0; i < mEntries.GetSize(); ++i) mEntries.Get(i)->SetChecked(i == index);
}

WDL_String IPopupMenu::NumberPrefix(int index) const {
  WDL_String prefix;
  static const char* const kFormats[] = {"%1d: ", "%02d: ", "%03d: "};
  // The formats start at kNumbering1, hence the minus one.
  if (mNumbering >= kNumbering1 && mNumbering <= kNumbering03)
    prefix.SetFormatted(16, kFormats[mNumbering - 1], index + 1);
  return prefix;
}
