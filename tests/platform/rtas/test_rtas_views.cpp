// The view tree and the view-class registry.
#include <gtest/gtest.h>

#include "RtasFakes.h"

namespace {

// Follows a sub-view from its text description to the screen: the parser splits the text into
// class name and id, the registry creates the class, and the container places and draws the view.
// The registry is static, so the fixture empties it around each test and registers just the fake
// view.
class ViewTest : public testing::Test {
protected:
  void SetUp() override {
    CViewClassRegistry::Clear();
    CViewClassRegistry::Register(kFakeViewClass, [] { return new FakeView; });
  }
  void TearDown() override { CViewClassRegistry::Clear(); }
};

TEST_F(ViewTest, ParsesDescriptions) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    OSType id;
  };
  // An id needs exactly four characters in quotes, so three, five or unquoted ones are refused;
  // leaving the id out altogether is allowed.
  const Case cases[] = {
      {"!IPlugDigiView[('NoID')]", true, "IPlugDigiView", MakeOSType("NoID")},
      {"!Plain", true, "Plain", 0},
      {"IPlugDigiView[('NoID')]", false, "", 0},  // no '!'
      {"!", false, "", 0},
      {"![('NoID')]", false, "", 0},
      {"!View[('NoI')]", false, "", 0},
      {"!View[('NoIDs')]", false, "", 0},
      {"!View[NoID]", false, "", 0},
      {nullptr, false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "null");
    std::string name;
    // Starts at 1 so that the "!Plain" case proves the parser writes 0 when there is no id.
    OSType id = 1;
    ASSERT_EQ(ParseViewDescription(c.text, &name, &id), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(id, c.id);
  }
}

TEST_F(ViewTest, MakesASubViewThroughTheRegisteredCreator) {
  CNoResourceView container(300, 200);
  CPlugInView* view = container.AddView("!FakeView[('NoID')]", 10, 20, 100, 50, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_NE(dynamic_cast<FakeView*>(view), nullptr);
  EXPECT_EQ(view->GetClassName(), kFakeViewClass);
  EXPECT_EQ(view->GetViewID(), MakeOSType("NoID"));
  EXPECT_EQ(view->GetParent(), &container);
  // The arguments were left, top, width and height, so right is 10 + 100 and bottom is 20 + 50.
  const Rect b = view->GetBounds();
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 20);
  EXPECT_EQ(b.right, 110);
  EXPECT_EQ(b.bottom, 70);
  EXPECT_EQ(container.GetWidth(), 300);
  EXPECT_EQ(container.GetHeight(), 200);

  EXPECT_EQ(container.AddView("!Unknown", 0, 0, 1, 1, 0), nullptr);
  EXPECT_EQ(container.AddView("FakeView", 0, 0, 1, 1, 0), nullptr);
  // Neither refused description left a view behind.
  EXPECT_EQ(container.GetSubViewCount(), 1);
}

TEST_F(ViewTest, DrawsTheViewsTheAreaMeets) {
  CNoResourceView container(300, 200);
  auto* left = static_cast<FakeView*>(container.AddView("!FakeView", 0, 0, 100, 200, 0));
  auto* right = static_cast<FakeView*>(container.AddView("!FakeView", 200, 0, 100, 200, 0));
  // Columns 10 to 20 meet the left view, which covers 0 to 100, but not the right one, which
  // starts at 200.
  const Rect leftArea{10, 10, 20, 20};
  container.Draw(&leftArea);
  EXPECT_EQ(left->paints, 1);
  EXPECT_EQ(right->paints, 0);
  container.Draw(nullptr);
  EXPECT_EQ(left->paints, 2);
  EXPECT_EQ(right->paints, 1);
}

TEST_F(ViewTest, RegisteringAgainReplacesTheCreator) {
  int made = 0;
  CViewClassRegistry::Register(kFakeViewClass, [&made] {
    ++made;
    return new FakeView;
  });
  // The fixture already registered this name, so a count of 1 shows a replacement.
  EXPECT_EQ(CViewClassRegistry::Count(), 1);
  std::unique_ptr<CPlugInView> view(CViewClassRegistry::Create(kFakeViewClass));
  EXPECT_NE(view, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(CViewClassRegistry::Create("Other"), nullptr);
}

}  // namespace
