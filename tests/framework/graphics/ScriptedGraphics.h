#pragma once
// A scriptable platform for editor tests: presents into a screen bitmap, answers menus and text
// entry as the test tells it, loads PNGs from a folder, and records what the editor asked of it.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <lice.h>

#include "NullGraphics.h"

class ScriptedGraphics : public NullGraphics {
public:
  struct ShownMenu {
    std::vector<std::string> labels;
    std::vector<int> flags;
    IRECT area;
  };
  struct TextEntry {
    IControl* control = nullptr;
    IParam* param = nullptr;
    std::string text;
    IRECT area;
    IText style;
  };

  ScriptedGraphics(IPlugBase* plug, int width, int height, int fps = 0);
  ~ScriptedGraphics() override;

  // ---- Script ----
  // The next menu answers with this item index (-1 dismisses); with no answer queued it is dismissed.
  void AnswerNextMenu(int index) { mMenuAnswers.push_back(index); }
  void AnswerNextAlert(int result) { mAlertAnswers.push_back(result); }
  // The user types text into the open field and presses Return; false when no field is open.
  bool CommitEntry(const char* text);
  void SetImageFolder(std::string folder) { mImageFolder = std::move(folder); }

  // ---- Records ----
  bool EntryOpen() const { return mEntryOpen; }
  const TextEntry& Entry() const { return mEntry; }
  const std::vector<ShownMenu>& MenusShown() const { return mMenusShown; }
  const std::vector<IRECT>& Presented() const { return mPresented; }
  const std::vector<std::string>& LinksOpened() const { return mLinks; }
  // The files whose pixels were decoded, and those whose header alone was read, in order.
  const std::vector<std::string>& ImagesLoaded() const { return mImagesLoaded; }
  const std::vector<std::string>& ImageHeadersRead() const { return mHeadersRead; }
  int EntriesCancelled() const { return mEntriesCancelled; }
  // What the window shows: the backing bitmap as of the last presentation.
  LICE_IBitmap* Screen() { return mScreen.get(); }
  LICE_pixel ScreenPixel(int x, int y);

  // ---- Platform ----
  bool PresentToScreen(IRECT* area) override;
  void CancelTextEntry() override;
  int ShowAlert(const char* text, const char* caption, int type) override;
  IPopupMenu* OpenPopupMenu(IPopupMenu* menu, IRECT* area) override;
  void OpenTextEntry(IControl* c, IText* style, IRECT* area, const char* text, IParam* param) override;
  bool OpenLink(const char* url) override;
  LICE_IBitmap* LoadBundlePng(int resourceId, const char* name) override;
  // The size from the file's IHDR chunk, read by hand.
  bool LoadBundlePngSize(int resourceId, const char* name, int* width, int* height) override;

private:
  std::deque<int> mMenuAnswers, mAlertAnswers;
  std::vector<ShownMenu> mMenusShown;
  std::vector<IRECT> mPresented;
  std::vector<std::string> mLinks, mImagesLoaded, mHeadersRead;
  std::unique_ptr<LICE_MemBitmap> mScreen;
  std::string mImageFolder;
  std::string ImageFile(const char* name) const;
  TextEntry mEntry;
  bool mEntryOpen = false;
  int mEntriesCancelled = 0;
};
