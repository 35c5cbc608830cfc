// The editor through a loaded bundle, as the host sees it: rectangle, view, port, pane, pixels,
// events reaching the parameter, and show/hide cycles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BundleHost.h"
#include "CoreFoundation.h"
#include "EditorPlug.h"
#include "Foundation.h"
#include "Zarvolint2Identity.h"
#include "ScriptedUser.h"

namespace {

using namespace editorplug;
// Parameter i is host control i + 2, so parameter 0 is control 2.
constexpr int kGainControl = 2;

// Loads the editor bundle and makes one stereo process for each test, on a desktop reset before
// and after.
class EditorBundle : public BundleHost {
protected:
  void SetUp() override {
    desktop::TheDesktop().Reset();
    Load(ZV_EDITOR_BUNDLE);
    p = Create(kStereo);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    // The base is torn down before the desktop is reset, so that the bundle lets go of its panes
    // and timers while the desktop still knows them.
    BundleHost::TearDown();
    desktop::TheDesktop().Reset();
  }
  IHostProcess* p = nullptr;
};

// Drops the alpha level and narrows the other three to bytes, so the levels have to lie in 0 to
// 255.
uint32_t Rgb(const IColor& c) {
  return CGPixelRGBA(static_cast<uint8_t>(c.mRedLevel), static_cast<uint8_t>(c.mGreenLevel),
                     static_cast<uint8_t>(c.mBlueLevel));
}

}  // namespace

TEST_F(EditorBundle, TheHostOpensTheEditorInItsWindowAndClosesIt) {
  Rect r{};
  ASSERT_EQ(p->GetEditorRect(&r), kFicNoErr);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, kHeight);
  EXPECT_EQ(r.right, kWidth);
  ASSERT_EQ(p->OpenEditor(), kFicNoErr);
  int views = 0;
  p->CountEditorViews(&views);
  // Index 0 is the container and index 1 the placeholder inside it.
  ASSERT_EQ(views, 2);
  HostViewNode node{};
  p->GetEditorView(1, &node);
  EXPECT_STREQ(node.className, "IPlugDigiView");
  EXPECT_EQ(node.bounds.right, kWidth);

  HostWindow window(kWidth, kHeight, true);
  ASSERT_EQ(p->SetEditorPort(window.Port()), kFicNoErr);
  ScriptedUser user(window.Window());
  // Moves the scripted clock on before the pixels are read, so that the editor has had time to
  // draw.
  ScriptedUser::AdvanceSeconds(0.04);
  const CGPixelSurface& px = user.Pixels();
  EXPECT_EQ(px.At(5, 5), Rgb(kBackdrop));
  // The right and bottom edges are exclusive: with a box of 100, 100, 200, 160 the pixel at 199,
  // 159 has the gain colour and the one at 200, 160 is backdrop again.
  EXPECT_EQ(px.At(kGainBox.mLeftEdge, kGainBox.mTopEdge), Rgb(kGainColour));
  EXPECT_EQ(px.At(kGainBox.mRightEdge - 1, kGainBox.mBottomEdge - 1), Rgb(kGainColour));
  EXPECT_EQ(px.At(kGainBox.mRightEdge, kGainBox.mBottomEdge), Rgb(kBackdrop));
  EXPECT_EQ(px.At(kPlainBox.mLeftEdge + 1, kPlainBox.mTopEdge + 1), Rgb(kPlainColour));
  user.SavePng(::testing::TempDir() + "editor_bundle_window.png");

  // A drag on the gain box is one host gesture that moves the parameter.
  int before = 0;
  p->GetControlValue(kGainControl, &before);
  // Moves 20 pixels up within the box, from y 130 to 110; upwards raises the value.
  user.Press(150, 130);
  user.Drag(150, 110);
  user.Release(150, 110);
  int after = 0;
  p->GetControlValue(kGainControl, &after);
  EXPECT_GT(after, before);
  HostControlRecord rec{};
  p->GetControlRecord(kGainControl, &rec);
  // One touch matched by one release brings the depth back to 0, so the host is not left thinking
  // the control is held.
  EXPECT_EQ(rec.touchCount, 1);
  EXPECT_EQ(rec.releaseCount, 1);
  EXPECT_EQ(rec.touchDepth, 0);

  ASSERT_EQ(p->SetEditorPort(nullptr), kFicNoErr);
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(window.Window()), kHIViewWindowContentID, &content);
  // Starts at a wrong count so that the 0 must have been written.
  UInt16 panes = 9;
  CountSubControls(content, &panes);
  EXPECT_EQ(panes, 0);
  p->GetEditorView(1, &node);
  EXPECT_FALSE(node.enabled);
  EXPECT_EQ(p->CloseEditor(), kFicNoErr);
}

TEST_F(EditorBundle, ShowingAndHidingTenTimesLeavesOnePaneOrNoneAndNoMenus) {
  // One window serves all ten rounds, so anything a round leaves behind adds up in the counts at
  // the end.
  HostWindow window(kWidth, kHeight, true);
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(window.Window()), kHIViewWindowContentID, &content);
  ScriptedUser user(window.Window());
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(p->OpenEditor(), kFicNoErr);
    ASSERT_EQ(p->SetEditorPort(window.Port()), kFicNoErr);
    ScriptedUser::AdvanceSeconds(0.04);
    UInt16 panes = 0;
    CountSubControls(content, &panes);
    EXPECT_EQ(panes, 1);
    // Lands in the plain box, which is bound to no parameter.
    user.Click(350, 130);
    // The port is still set here: closing the editor has to remove the pane by itself.
    ASSERT_EQ(p->CloseEditor(), kFicNoErr);
    CountSubControls(content, &panes);
    EXPECT_EQ(panes, 0);
  }
  // Two controls are what a window holds without a pane.
  EXPECT_EQ(carbon::LiveControlCount(window.Window()), 2);
  EXPECT_EQ(carbon::LiveMenuCount(), 0);
  EXPECT_EQ(desktop::TheDesktop().TimerCount(), 0);
}

TEST_F(EditorBundle, ADestroyedProcessTakesItsPaneWithIt) {
  HostWindow window(kWidth, kHeight, true);
  ASSERT_EQ(p->OpenEditor(), kFicNoErr);
  ASSERT_EQ(p->SetEditorPort(window.Port()), kFicNoErr);
  // Neither the port is cleared nor the editor closed first, so destruction alone has to remove
  // the pane and its timer.
  Destroy(p);
  p = nullptr;
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(window.Window()), kHIViewWindowContentID, &content);
  UInt16 panes = 9;
  CountSubControls(content, &panes);
  EXPECT_EQ(panes, 0);
  ScriptedUser(window.Window()).Click(150, 130);  // nothing of the editor is left to reach
  EXPECT_EQ(desktop::TheDesktop().TimerCount(), 0);
}

// The product's bundle, once the host has loaded it, is found by its identifier, with the
// editor's images in the resources folder beside it.
TEST(ProductBundle, IsFoundByItsIdentifierWithItsImagesOnceLoaded) {
  const NSStringRef id = NSString::stringWithUTF8String(kPlugBundleId);
  // Has to run before Open, as it shows that the later lookup succeeds because of the load.
  EXPECT_EQ(NSBundle::bundleWithIdentifier(id), nullptr);  // not loaded yet
  HostBundle product;
  ASSERT_EQ(product.Open(ZV_PLUGIN_BUNDLE, &dae::LookupEntry), kFicNoErr) << product.Error();
  NSBundle* bundle = NSBundle::bundleWithIdentifier(id);
  ASSERT_NE(bundle, nullptr);
  // Ties the bundle found to the very file opened, not just to one with the same identifier.
  EXPECT_EQ(bundle->executablePath()->str(), std::string(ZV_PLUGIN_BUNDLE));
  NSStringRef backplane = bundle->pathForResource_ofType(NSString::stringWithUTF8String("backplane"),
                                                         NSString::stringWithUTF8String("png"));
  ASSERT_NE(backplane, nullptr);
  // Only the end of the path is checked, as the folders before it depend on the build.
  EXPECT_NE(backplane->str().find("/resources/img/backplane.png"), std::string::npos);
  EXPECT_EQ(product.Close(), kFicNoErr);
  dae::Reset();
}
