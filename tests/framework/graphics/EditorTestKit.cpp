/*
 * Supplies editor tests with a plug-in that logs its host calls, generated PNG strips and a
 * fixture with a temporary image folder. SetUp creates the folder, MakeEditor builds the plug-in
 * and editor around it, and PaintDirty runs one collect-and-repaint pass. The plug-in owns the
 * editor, so the fixture's raw editor pointer is good only while plug lives.
 */
#include "EditorTestKit.h"

#include <filesystem>
#include <unistd.h>

#include "IGraphics.h"

RecordingPlug::RecordingPlug(int nParams)
    : NullHostPlug(nParams, "1-1", 0, "Editor test", "", "Tester", 0x10000, 'EDTS', 'TSTR', 0, false, false, false, 0) {
}

RecordingPlug::~RecordingPlug() {
  // The tick thread calls into this object: it stops before any of it goes.
  if (mEditor) mEditor->StopIdleThread();
}

::testing::AssertionResult RecordingPlug::GesturesBalanced() const {
  // The parameter whose gesture is open, or -1 for none. Gestures may not overlap: start 0
  // followed by start 1 fails, and so does finish 0 with nothing open, since 0 differs from -1.
  int open = -1;
  for (size_t i = 0; i < events.size(); ++i) {
    const HostEvent& e = events[i];
    // Sends and changes match neither branch, so their place inside or outside a gesture is not
    // checked.
    if (e.kind == HostEvent::kStart) {
      if (open >= 0) return ::testing::AssertionFailure() << "start " << e.param << " inside " << open << " at " << i;
      open = e.param;
    } else if (e.kind == HostEvent::kFinish) {
      if (open != e.param)
        return ::testing::AssertionFailure() << "finish " << e.param << " while " << open << " is open, at " << i;
      open = -1;
    }
  }
  if (open >= 0) return ::testing::AssertionFailure() << "start " << open << " never finished";
  return ::testing::AssertionSuccess();
}

int RecordingPlug::Count(HostEvent::Kind kind) const {
  int n = 0;
  for (const auto& e : events) n += e.kind == kind;
  return n;
}

bool SaveSnapshot(LICE_IBitmap* bitmap, const std::string& name) {
  return bitmap && LICE_WritePNG(ArtifactPath(name).c_str(), bitmap);
}

bool WriteStripPng(const std::string& path, int frameWidth, int frameHeight, const std::vector<LICE_pixel>& frameColors,
                   bool sideBySide) {
  const int n = static_cast<int>(frameColors.size());
  // Three frames of 20 x 10 make a 60 x 10 bitmap side by side and a 20 x 30 one when stacked.
  LICE_MemBitmap bmp(sideBySide ? frameWidth * n : frameWidth, sideBySide ? frameHeight : frameHeight * n);
  for (int i = 0; i < n; ++i)
    LICE_FillRect(&bmp, sideBySide ? i * frameWidth : 0, sideBySide ? 0 : i * frameHeight, frameWidth, frameHeight,
                  frameColors[static_cast<size_t>(i)], 1.0f, LICE_BLIT_MODE_COPY);
  return LICE_WritePNG(path.c_str(), &bmp);
}

void EditorFixture::SetUp() {
  // The process ID keeps test processes that run at the same time out of each other's folders.
  mFolder = (std::filesystem::temp_directory_path() /
             ("zv-editor-" + std::to_string(::getpid()) + "-" + CurrentTestFileName("")))
                .string();
  std::filesystem::create_directories(mFolder);
  // Resource IDs are reused between tests with other pictures.
  BitmapCacheClear();
}

void EditorFixture::TearDown() {
  // This must precede plug.reset(), which destroys the editor and its backing bitmap.
  if (HasFailure() && editor && editor->BackingBitmap())
    SaveSnapshot(editor->BackingBitmap(), CurrentTestFileName(".png"));
  plug.reset();
  editor = nullptr;
  BitmapCacheClear();
  // With an error code, a failed removal does not throw out of TearDown.
  std::error_code ec;
  std::filesystem::remove_all(mFolder, ec);
}

void EditorFixture::MakeEditor(int width, int height, int nParams) {
  plug = std::make_unique<RecordingPlug>(nParams);
  auto* g = new ScriptedGraphics(plug.get(), width, height);
  g->SetImageFolder(mFolder);
  plug->AttachEditor(g);
  editor = g;
}

IRECT EditorFixture::PaintDirty() {
  IRECT area;
  // With nothing dirty there is no repaint, and the caller gets the rectangle as CollectDirtyArea
  // left it.
  if (editor->CollectDirtyArea(&area)) editor->Repaint(&area);
  return area;
}
