#pragma once
// Fixtures for editor tests: a plug-in that records the host calls the editor causes, image
// fixtures written at test time, and a snapshot of the backing bitmap left behind by every
// failing test.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <lice.h>

#include "NullHostPlug.h"
#include "ScriptedGraphics.h"
#include "TestPictures.h"

inline void PrintTo(const IRECT& r, std::ostream* os) {
  *os << "{" << r.mLeftEdge << ", " << r.mTopEdge << ", " << r.mRightEdge << ", " << r.mBottomEdge << "}";
}

struct HostEvent {
  enum Kind { kStart, kSend, kFinish, kChange } kind;
  int param;
  double value;
  bool operator==(const HostEvent&) const = default;
};

class RecordingPlug : public NullHostPlug {
public:
  explicit RecordingPlug(int nParams = 8);
  ~RecordingPlug() override;

  void StartHostAutomation(int i) override { events.push_back({HostEvent::kStart, i, 0.0}); }
  void SendHostAutomation(int i, double v) override { events.push_back({HostEvent::kSend, i, v}); }
  void FinishHostAutomation(int i) override { events.push_back({HostEvent::kFinish, i, 0.0}); }
  void HandleParamChange(int i) override {
    IPlugBase::HandleParamChange(i);
    events.push_back({HostEvent::kChange, i, GetParam(i) ? GetParam(i)->Value() : 0.0});
  }
  void HandleEditorTick() override { ++editorTicks; }

  // Every start has its finish, in order, with no finish before its start.
  ::testing::AssertionResult GesturesBalanced() const;
  int Count(HostEvent::Kind kind) const;

  std::vector<HostEvent> events;
  int editorTicks = 0;
};

// Writes the bitmap as name in the picture folder.
bool SaveSnapshot(LICE_IBitmap* bitmap, const std::string& name);

// Solid test images: every frame of a strip filled with its own colour, written as PNG files.
// frameColors[i] fills frame i.
bool WriteStripPng(const std::string& path, int frameWidth, int frameHeight, const std::vector<LICE_pixel>& frameColors,
                   bool sideBySide = false);

// A plug-in with an attached scripted editor; a failing test leaves its backing bitmap as
// <suite>.<test>.png in the artifact folder.
class EditorFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the plug-in and its editor (width x height), attached, with images from ImageFolder().
  void MakeEditor(int width = 200, int height = 100, int nParams = 8);
  std::string ImageFolder() const { return mFolder; }
  // Paints everything once: collects the dirty area and repaints it.
  IRECT PaintDirty();

  std::unique_ptr<RecordingPlug> plug;
  ScriptedGraphics* editor = nullptr;  // owned by plug

private:
  std::string mFolder;
};
