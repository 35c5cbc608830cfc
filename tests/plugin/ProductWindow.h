#pragma once
// The product bundle loaded as a host loads it, one stereo process at 48 kHz, and its editor in a
// host window on request; a failing test leaves the window's picture.
#include <gtest/gtest.h>

#include <memory>

#include "BundleHost.h"
#include "ScriptedUser.h"
#include "TestPictures.h"
#include "Zarvolint2Geometry.h"

class ProductWindow : public BundleHost {
protected:
  static constexpr int kControlOffset = 2;  // host control of parameter i
  static constexpr double kFrameSeconds = 0.04;

  void SetUp() override {
    desktop::TheDesktop().Reset();
    Load(ZV_PLUGIN_BUNDLE);
    p = Create(kStereo, 48000, 512);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    if (user && HasFailure()) user->SavePng(ArtifactPath(CurrentTestFileName(".png")));
    if (p && open) p->CloseEditor();
    user.reset();
    window.reset();
    BundleHost::TearDown();
    desktop::TheDesktop().Reset();
  }
  // Opens the editor in a window of its size and lets one frame pass.
  void OpenEditor() {
    window = std::make_unique<HostWindow>(zv2geom::kEditorWidth, zv2geom::kEditorHeight, true);
    ASSERT_EQ(p->OpenEditor(), kFicNoErr);
    ASSERT_EQ(p->SetEditorPort(window->Port()), kFicNoErr);
    open = true;
    user = std::make_unique<ScriptedUser>(window->Window());
    ScriptedUser::AdvanceSeconds(kFrameSeconds);
  }
  double Plain(int param) { return ControlPlain(p, param + kControlOffset); }

  IHostProcess* p = nullptr;
  std::unique_ptr<HostWindow> window;
  std::unique_ptr<ScriptedUser> user;
  bool open = false;
};
