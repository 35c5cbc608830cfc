// The editor bridge in-process: the process object over the library, its editor object, the
// placeholder view in either teardown order, and the resize message.
#include <gtest/gtest.h>

#include <CEffectGroup.h>
#include <CPlugInView.h>
#include <FicEngine.h>

#include <cstring>
#include <memory>

#include "DaeEngine.h"
#include "EditorPlug.h"
#include "IPlugCustomUI.h"
#include "IPlugDigiView.h"
#include "IPlugProcess.h"
#include "ScriptedUser.h"
#include "IGraphics.h"

// Declared here so that SetUp can register it as the factory for the view class of that name.
CPlugInView* NewPlugDigiView();

namespace {

using namespace editorplug;

// The using declarations make two inherited pointers public, so the tests can compare them.
class Process : public IPlugProcessRTAS {
public:
  Process() : IPlugProcessRTAS('QKVD') {}
  using IPlugProcess::mEditorUI;
  using IPlugProcess::mHostSubview;
};

// Gives each test its own process on a freshly reset desktop. The engine lookup and the view class
// are in place before the process is made and outlast it.
class EditorBridge : public ::testing::Test {
protected:
  void SetUp() override {
    desktop::TheDesktop().Reset();
    SetEngineLookup(&dae::LookupEntry);
    CViewClassRegistry::Register("IPlugDigiView", NewPlugDigiView);
    process = std::make_unique<Process>();
  }
  void TearDown() override {
    // The process goes first, while the registry, the engine and the desktop it was built on are
    // still there.
    process.reset();
    CViewClassRegistry::Clear();
    SetEngineLookup(nullptr);
    dae::Reset();
    desktop::TheDesktop().Reset();
  }
  // Asks the process each time, so it must not be called once a test has reset the process.
  IGraphics* Editor() const { return process->PlugEditor(); }
  std::unique_ptr<Process> process;
};

}  // namespace

TEST_F(EditorBridge, TheRectangleComesFromTheEditorBeforeAnyView) {
  // Starting at 9 shows that the zeros for top and left are really written.
  Rect r{9, 9, 9, 9};
  process->ReportEditorRect(&r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, kHeight);
  EXPECT_EQ(r.right, kWidth);
  // Asking for the rectangle is enough to make the editor object; no view has been built yet.
  EXPECT_NE(process->mEditorUI, nullptr);
}

TEST_F(EditorBridge, TheViewIsAContainerWithOnePlaceholderBoundToTheEditorObject) {
  std::unique_ptr<CPlugInView> tree(process->BuildHostView());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetWidth(), kWidth);
  EXPECT_EQ(tree->GetHeight(), kHeight);
  ASSERT_EQ(tree->GetSubViewCount(), 1);
  auto* view = dynamic_cast<IPlugDigiView*>(tree->GetSubView(0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->BoundEditor(), process->mEditorUI);
  EXPECT_EQ(view->GetWidth(), kWidth);
  // The host's draw only marks every control changed.
  IRECT area;
  // Repaints until nothing is dirty, so that what is collected after Draw comes from Draw alone.
  // The area is emptied each turn so that no earlier rectangle carries over.
  while (Editor()->CollectDirtyArea(&area)) {
    Editor()->Repaint(&area);
    area = IRECT();
  }
  tree->Draw(nullptr);
  area = IRECT();
  EXPECT_TRUE(Editor()->CollectDirtyArea(&area));
  EXPECT_EQ(area, IRECT(0, 0, kWidth, kHeight));
}

TEST_F(EditorBridge, PortsShowAndHideTheEditorAndANullWindowShowsNothing) {
  std::unique_ptr<CPlugInView> tree(process->BuildHostView());
  HostWindow window(kWidth, kHeight, true);
  // Handing over a port is what shows the editor: the pane opens in the window that owns the port.
  process->HostPortChanged(window.Port());
  auto* ui = static_cast<IPlugCustomUI*>(process->mEditorUI);
  EXPECT_EQ(ui->ShownWindow(), window.Window());
  EXPECT_TRUE(Editor()->HasOpenView());
  process->HostPortChanged(window.Port());  // twice: the earlier pane is closed first
  HIViewRef content = nullptr;
  HIViewFindByID(HIViewGetRoot(window.Window()), kHIViewWindowContentID, &content);
  UInt16 panes = 0;
  CountSubControls(content, &panes);
  EXPECT_EQ(panes, 1);
  process->HostPortChanged(nullptr);
  EXPECT_FALSE(Editor()->HasOpenView());
  EXPECT_EQ(ui->ShownWindow(), nullptr);
  // Taking the port away also disables the placeholder in the host's view tree.
  EXPECT_FALSE(tree->GetSubView(0)->IsEnabled());
  process->HostPortChanged(nullptr);  // again: nothing more
  // panes still holds 1 from the count above, so the 0 has to come from this call.
  CountSubControls(content, &panes);
  EXPECT_EQ(panes, 0);
  EXPECT_FALSE(ui->ShowInWindow(nullptr, 0, 0));
  EXPECT_FALSE(Editor()->HasOpenView());
}

TEST_F(EditorBridge, AViewOutlivingItsEditorObjectNeverCallsIt) {
  std::unique_ptr<CPlugInView> tree(process->BuildHostView());
  HostWindow window(kWidth, kHeight, true);
  // The editor is shown once and hidden again, so the process goes with no pane open and only the
  // placeholder's link to it is left to test.
  process->HostPortChanged(window.Port());
  process->HostPortChanged(nullptr);
  process.reset();  // the editor object and the plug-in go; the host still holds the view
  auto* view = dynamic_cast<IPlugDigiView*>(tree->GetSubView(0));
  // The binding was cleared when the editor object went; Draw relies on that null to know there is
  // nobody to tell.
  EXPECT_EQ(view->BoundEditor(), nullptr);
  tree->Draw(nullptr);  // nothing to call
}

TEST_F(EditorBridge, AProcessOutlivingItsViewNeverTouchesIt) {
  std::unique_ptr<CPlugInView> tree(process->BuildHostView());
  HostWindow window(kWidth, kHeight, true);
  process->HostPortChanged(window.Port());
  tree.reset();                       // the host drops the view tree first, with the port still set
  process->HostPortChanged(nullptr);  // the placeholder is gone: only the editor is hidden
  EXPECT_FALSE(Editor()->HasOpenView());
  // Only the pointer's value is tested. The tree is already deleted, so it must not be
  // dereferenced here.
  EXPECT_EQ(process->mHostSubview != nullptr, true);  // remembered, but no longer used
}

TEST_F(EditorBridge, TheResizeRequestHidesTheEditorAndSendsAFullyInitialisedRecord) {
  std::unique_ptr<CPlugInView> tree(process->BuildHostView());
  HostWindow window(kWidth, kHeight, true);
  process->HostPortChanged(window.Port());
  // Empties the engine's list of dispatched tokens, so the single token counted below is the
  // resize request.
  dae::Reset();
  process->RequestEditorResize(800, 400, true);
  EXPECT_FALSE(Editor()->HasOpenView());
  const auto tokens = dae::DispatchedTokens();
  ASSERT_EQ(tokens.size(), 1u);
  const std::vector<uint8_t>& t = tokens[0];
  ASSERT_EQ(t.size(), 38u);
  // Reads four bytes in the machine's own order through memcpy, since the token is a plain byte
  // vector with no promise of alignment for a uint32_t. Nine such words at 0 to 32 and the two
  // bytes at 36 cover all 38 bytes.
  auto word = [&](int at) {
    uint32_t v;
    std::memcpy(&v, &t[at], 4);
    return v;
  };
  EXPECT_EQ(word(4), uint32_t('SETV'));
  EXPECT_EQ(word(8), uint32_t('WNRS'));
  EXPECT_EQ(word(12), uint32_t('DGDN'));
  EXPECT_EQ(word(16), uint32_t('Proc'));
  // These two words are only required to agree with each other; their value is left open.
  EXPECT_EQ(word(0), word(20));
  EXPECT_EQ(word(24), 0u);
  EXPECT_EQ(word(28), 0u);
  EXPECT_EQ(word(32), 0u);
  // The last field repeats the record's own length: it starts at 36 and takes 2 bytes, which gives
  // 38.
  int16_t size;
  std::memcpy(&size, &t[36], 2);
  EXPECT_EQ(size, 38);
}

// Uses no fixture, because the object is built on a null process; it therefore resets the desktop
// itself.
TEST(EditorObject, WithoutAProcessOrEditorDoesNothingAndAnswersSafely) {
  desktop::TheDesktop().Reset();
  IPlugCustomUI ui(nullptr);
  HostWindow window(100, 100, true);
  EXPECT_TRUE(ui.ShowInWindow(window.Window(), 0, 0));
  // Two is the count for a window with no pane in it, although the call above answered true.
  EXPECT_EQ(carbon::LiveControlCount(window.Window()), 2);  // no pane made
  short l = 7, t = 7, r = 7, b = 7;
  ui.EditorExtent(&l, &t, &r, &b);
  EXPECT_EQ(r, 7);  // nothing written
  ui.RepaintArea(0, 0, 1, 1);
  EXPECT_TRUE(ui.HideFromWindow());
  // Unlike the extent query, this one does write its output without a process: 5 becomes 0.
  int out = 5;
  ui.SpareEditorQuery(0, 0, &out);
  EXPECT_EQ(out, 0);
}
