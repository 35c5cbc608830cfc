/*
 * Replaces the window system for editor tests. Menus and alerts take their answers from queues
 * filled beforehand, while a text field stays open until the test commits it or something cancels
 * it. Presentations copy the backing bitmap into a separate screen bitmap, which lets a test tell
 * what was shown from what was merely painted. Requests are recorded along the way for later
 * checks.
 */
#include "ScriptedGraphics.h"

#include <cstring>
#include <fstream>

ScriptedGraphics::ScriptedGraphics(IPlugBase* plug, int width, int height, int fps)
    : NullGraphics(plug, width, height, fps), mScreen(new LICE_MemBitmap(width, height)) {}

ScriptedGraphics::~ScriptedGraphics() { CancelTextEntry(); }

bool ScriptedGraphics::PresentToScreen(IRECT* area) {
  // Recorded before the check, so a presentation without a backing bitmap returns false but still
  // appears in the list.
  mPresented.push_back(*area);
  if (!mBackingBitmap) return false;
  // The window system clips the copy to the invalidated area.
  LICE_Blit(mScreen.get(), mBackingBitmap, area->mLeftEdge, area->mTopEdge, area->mLeftEdge, area->mTopEdge,
            area->Width(), area->Height(), 1.0f, LICE_BLIT_MODE_COPY);
  return true;
}

LICE_pixel ScriptedGraphics::ScreenPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= mScreen->getWidth() || y >= mScreen->getHeight()) return 0;
  // Rows are stepped by the row span, which may be larger than the width.
  return mScreen->getBits()[y * mScreen->getRowSpan() + x];
}

void ScriptedGraphics::CancelTextEntry() {
  // Only an open entry counts as cancelled; repeated calls change nothing.
  if (!mEntryOpen) return;
  mEntryOpen = false;
  mEntry = TextEntry();
  ++mEntriesCancelled;
}

bool ScriptedGraphics::CommitEntry(const char* text) {
  if (!mEntryOpen) return false;
  // The entry is copied and closed before the commit: code run by the commit may open a new field,
  // which OpenTextEntry would ignore while mEntryOpen is set, and clearing afterwards would wipe
  // it.
  const TextEntry entry = mEntry;
  mEntryOpen = false;
  mEntry = TextEntry();
  CommitTextEntry(entry.control, entry.param, text);
  return true;
}

int ScriptedGraphics::ShowAlert(const char*, const char*, int) {
  if (mAlertAnswers.empty()) return kAlertDefault;
  const int answer = mAlertAnswers.front();
  mAlertAnswers.pop_front();
  return answer;
}

IPopupMenu* ScriptedGraphics::OpenPopupMenu(IPopupMenu* menu, IRECT* area) {
  // Comes before the null check, so the capture ends even when there is no menu to show.
  ReleasePointerCapture();
  if (!menu) return nullptr;
  ShownMenu shown;
  shown.area = area ? *area : IRECT();
  for (int i = 0; i < menu->ItemCount(); ++i) {
    shown.labels.push_back(std::string(menu->NumberPrefix(i).Get()) + menu->ItemAt(i)->Label());
    shown.flags.push_back(menu->ItemAt(i)->Flags());
  }
  mMenusShown.push_back(shown);
  // Each menu shown uses up one queued answer, even one that turns out not to be selectable. An
  // index without an item counts as a dismissal.
  int answer = -1;
  if (!mMenuAnswers.empty()) {
    answer = mMenuAnswers.front();
    mMenuAnswers.pop_front();
  }
  const IPopupMenuItem* item = menu->ItemAt(answer);
  // Separators, headings and disabled items cannot be chosen.
  if (!item || (item->Flags() & (IPopupMenuItem::kDisabled | IPopupMenuItem::kTitle | IPopupMenuItem::kSeparator)))
    return nullptr;
  // Set only on a real choice; a dismissed menu keeps its earlier index.
  menu->mChosenIndex = answer;
  return menu;
}

void ScriptedGraphics::OpenTextEntry(IControl* c, IText* style, IRECT* area, const char* text, IParam* param) {
  // A second request is dropped, and the first field keeps its control, parameter and text.
  if (mEntryOpen) return;
  mEntryOpen = true;
  mEntry.control = c;
  mEntry.param = param;
  mEntry.text = text ? text : "";
  mEntry.area = area ? *area : IRECT();
  if (style) mEntry.style = *style;
}

bool ScriptedGraphics::OpenLink(const char* url) {
  mLinks.push_back(url ? url : "");
  return true;
}

std::string ScriptedGraphics::ImageFile(const char* name) const {
  // Only the part after the last slash counts: "img/knob.png" is looked up as knob.png in the
  // image folder.
  const char* slash = std::strrchr(name, '/');
  return mImageFolder + "/" + (slash ? slash + 1 : name);
}

LICE_IBitmap* ScriptedGraphics::LoadBundlePng(int, const char* name) {
  if (!name) return nullptr;
  const std::string file = ImageFile(name);
  // Noted before loading, so a file that fails to load is listed as well.
  mImagesLoaded.push_back(file);
  return LICE_LoadPNG(file.c_str());
}

bool ScriptedGraphics::LoadBundlePngSize(int, const char* name, int* width, int* height) {
  if (!name) return false;
  const std::string file = ImageFile(name);
  mHeadersRead.push_back(file);
  // The signature, then the IHDR chunk: length 13, type, width and height big-endian.
  static const unsigned char kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // Signature 8, chunk length 4, type 4, width 4 and height 4 make 24 bytes; a shorter file fails
  // the read.
  unsigned char head[24] = {};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, kStart, sizeof kStart) != 0)
    return false;
  // Joins four bytes, highest first: 00 00 01 2C gives 256 + 44 = 300. The top byte is widened
  // before its shift, since as an int a value from 0x80 up would run into the sign bit.
  auto big = [&](int at) {
    return static_cast<unsigned long>(head[at]) << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  const unsigned long w = big(16), h = big(20);
  // Refuses zero and anything that would not fit an int, before the outputs are written.
  if (w == 0 || h == 0 || w > 0x7fffffffUL || h > 0x7fffffffUL) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}
