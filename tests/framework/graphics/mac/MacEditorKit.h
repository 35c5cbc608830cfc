#pragma once
// A plug-in with an IGraphicsMac editor shown in a host window of the macOS stand-ins, driven by
// the scripted user. Parameters: 0 Double "Gain" -24..24, 1 Int "Steps" 0..10, 2 Enum "Mode"
// (Off, On). Probe controls: 1 on parameter 0 at (10, 10, 60, 40), 2 on parameter 2 at
// (70, 10, 120, 40), 3 without a parameter at (130, 10, 180, 40). A failing test leaves the
// window's pixels as <suite>.<test>.window.png among the test artifacts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Desktop.h"
#include "EditorTestKit.h"
#include "IGraphicsCarbon.h"
#include "IGraphicsMac.h"
#include "ProbeControl.h"
#include "ScriptedUser.h"

class MacEditorFixture : public ::testing::Test {
protected:
  static constexpr int kWidth = 200, kHeight = 100;
  void SetUp() override;
  void TearDown() override;
  // Attaches the editor's pane to the window at (x, y) of its content.
  void Show(short x = 0, short y = 0);
  // Advances the clock by one frame of the editor timer.
  void Frame(int frames = 1) { ScriptedUser::AdvanceSeconds(frames / static_cast<double>(editor->mFrameRate)); }
  // The window's pixels at the pane position equal the editor's backing bitmap.
  ::testing::AssertionResult WindowShowsBackingBitmap(int paneX = 0, int paneY = 0) const;

  std::unique_ptr<RecordingPlug> plug;
  IGraphicsMac* editor = nullptr;  // owned by plug
  ProbeControl* gain = nullptr;
  ProbeControl* mode = nullptr;
  ProbeControl* plain = nullptr;
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<ScriptedUser> user;
  bool composited = true;
};
