/*
 * Checks AppKit-style calls for bundles, folders, paths, links, panels, alerts and the pointer
 * against a simulated desktop that the whole process shares. A test first queues the user's
 * answers through ScriptedUser, then makes the call, then reads back what the desktop recorded.
 * The fixture resets that desktop before and after each test, so neither queued answers nor
 * records carry over. HOME and files on disk lie outside that reset and are left to the tests that
 * touch them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "AppKit.h"
#include "CoreFoundation.h"
#include "Desktop.h"
#include "ScriptedUser.h"

namespace fs = std::filesystem;

namespace {
// This test program is a bundle (its Info file is made by the build).
constexpr const char* kOwnId = "com.kestravone.test.appkit";

// Follows the link to the running executable, so the result does not depend on the working
// directory.
fs::path OwnDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

class AppKitTest : public ::testing::Test {
protected:
  void SetUp() override { desktop::TheDesktop().Reset(); }
  void TearDown() override { desktop::TheDesktop().Reset(); }
};
}  // namespace

TEST_F(AppKitTest, ABundleIsFoundByIdentifierWithItsResourcesBesideIt) {
  // An unknown identifier and an empty one both give null, not some default bundle.
  EXPECT_EQ(NSBundle::bundleWithIdentifier(NSString::stringWithUTF8String("com.nobody.here")), nullptr);
  EXPECT_EQ(NSBundle::bundleWithIdentifier(NSString::stringWithUTF8String("")), nullptr);
  NSBundle* own = NSBundle::bundleWithIdentifier(NSString::stringWithUTF8String(kOwnId));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(fs::path(own->executablePath()->str()), fs::read_symlink("/proc/self/exe"));
  // The probe lies in resources/img, but the lookup below passes a bare name and type, so it has
  // to search that folder by itself.
  const fs::path img = OwnDir() / "resources" / "img";
  fs::create_directories(img);
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // lookup.
  std::ofstream(img / "zv_appkit_probe.png") << "x";
  NSStringRef found = own->pathForResource_ofType(NSString::stringWithUTF8String("zv_appkit_probe"),
                                                  NSString::stringWithUTF8String("png"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(fs::path(found->str()), img / "zv_appkit_probe.png");
  EXPECT_EQ(
      own->pathForResource_ofType(NSString::stringWithUTF8String("missing"), NSString::stringWithUTF8String("png")),
      nullptr);
  fs::remove(img / "zv_appkit_probe.png");
}

TEST_F(AppKitTest, UserFoldersFollowHome) {
  const char* old = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards old serves only to
  // tell an unset HOME from an empty one.
  const std::string saved = old ? old : "";
  setenv("HOME", "/tmp/zv-home", 1);
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSDesktopDirectory, NSUserDomainMask, true)[0]->str(),
            "/tmp/zv-home/Desktop");
  // With false the caller does the expanding, hence the extra step before the comparison.
  EXPECT_EQ(NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, false)[0]
                ->stringByExpandingTildeInPath()
                ->str(),
            "/tmp/zv-home/Library/Application Support");
  setenv("HOME", "", 1);  // no home: the account's
  // The account's home differs between machines, so the test asks only that the tilde is gone.
  EXPECT_NE(NSString("~/x").stringByExpandingTildeInPath()->str()[0], '~');
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(AppKitTest, PathComponents) {
  struct Case {
    const char* in;
    const char* dir;
    const char* last;
    const char* ext;
    // The whole path without its extension, directory included, not just the file's name.
    const char* stem;
  };
  // The trailing slash of "/a/b/" is ignored when finding the last component, yet stays when there
  // is no extension to delete. An item in the root keeps "/" as its directory, and an extension
  // keeps its case.
  for (const Case c : {Case{"resources/img/knob1.png", "resources/img", "knob1.png", "png", "resources/img/knob1"},
                       Case{"/a/b/", "/a", "b", "", "/a/b/"}, Case{"name", "", "name", "", "name"},
                       Case{"/x.PNG", "/", "x.PNG", "PNG", "/x"}}) {
    const NSString s(c.in);
    EXPECT_EQ(s.stringByDeletingLastPathComponent()->str(), c.dir) << c.in;
    EXPECT_EQ(s.lastPathComponent()->str(), c.last) << c.in;
    EXPECT_EQ(s.pathExtension()->str(), c.ext) << c.in;
    EXPECT_EQ(s.stringByDeletingPathExtension()->str(), c.stem) << c.in;
  }
}

TEST_F(AppKitTest, LinksAreRecordedByTheWorkspace) {
  auto url = NSURL::URLWithString(NSString::stringWithUTF8String("https://example.org/a#b"));
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(*url));
  // Text that is no URL gives null, while an empty file path throws.
  EXPECT_EQ(NSURL::URLWithString(NSString::stringWithUTF8String("has blank")), nullptr);
  EXPECT_THROW(NSURL::fileURLWithPath(NSString::stringWithUTF8String("")), std::invalid_argument);
  auto missing = NSURL::fileURLWithPath(NSString::stringWithUTF8String("/nonexistent/file.pdf"));
  EXPECT_FALSE(NSWorkspace::sharedWorkspace()->openURL(*missing));
  const auto& links = ScriptedUser::OpenedLinks();
  // Two records: the link that opened and the missing file that did not. The two refused strings
  // never became URLs to open.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].url, "https://example.org/a#b");
  EXPECT_EQ(links[1].url, "file:///nonexistent/file.pdf");
  EXPECT_FALSE(links[1].opened);
}

TEST_F(AppKitTest, PanelsAreAnsweredWithAPathOrCancelled) {
  // Answers are used up in order: the save panel takes the path, the open panel the cancel.
  ScriptedUser::AnswerPanel(std::string("/tmp/out.xml"));
  ScriptedUser::AnswerPanel(std::nullopt);
  auto save = NSSavePanel::savePanel();
  save->setAllowedFileTypes({NSString::stringWithUTF8String("xml")});
  EXPECT_EQ(
      save->runModalForDirectory_file(NSString::stringWithUTF8String("/tmp"), NSString::stringWithUTF8String("a.xml")),
      NSOKButton);
  EXPECT_EQ(save->filename()->str(), "/tmp/out.xml");
  auto open = NSOpenPanel::openPanel();
  EXPECT_EQ(open->runModalForDirectory_file_types(nullptr, nullptr, {}), NSCancelButton);
  EXPECT_EQ(open->filename(), nullptr);
  const auto& shown = desktop::TheDesktop().shownPanels;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].save);
  EXPECT_EQ(shown[0].types, std::vector<std::string>{"xml"});
  // The suggested name is recorded as asked, although the answer was out.xml.
  EXPECT_EQ(shown[0].file, "a.xml");
  EXPECT_FALSE(shown[1].save);
}

TEST_F(AppKitTest, AlertsAnswerWithTheButtonPressed) {
  // Byte 0x8e is é in Mac Roman and must come out as UTF-8 below. The null allocator keeps the
  // string from freeing a literal it does not own.
  CFStringRef header = CFStringCreateWithCStringNoCopy(nullptr, "Caf\x8e", kCFStringEncodingMacRoman, kCFAllocatorNull);
  CFStringRef yes = CFStringCreateWithCString(nullptr, "Yes", kCFStringEncodingMacRoman);
  CFStringRef no = CFStringCreateWithCString(nullptr, "No", kCFStringEncodingMacRoman);
  struct Case {
    desktop::AlertButton button;
    CFOptionFlags response;
  };
  for (const Case c : {Case{desktop::AlertButton::Default, kCFUserNotificationDefaultResponse},
                       Case{desktop::AlertButton::Alternate, kCFUserNotificationAlternateResponse},
                       Case{desktop::AlertButton::Other, kCFUserNotificationDefaultResponse}}) {  // no such button
    ScriptedUser::AnswerAlert(c.button);
    // No valid response is 99, so a call that left it untouched would fail the comparison.
    CFOptionFlags response = 99;
    // The return value only says that the alert was shown; the button arrives in response.
    EXPECT_EQ(CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, header,
                                             header, yes, no, nullptr, &response),
              0);
    EXPECT_EQ(response, c.response);
  }
  const auto& shown = desktop::TheDesktop().shownAlerts;
  EXPECT_EQ(shown[0].header, "Café");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  // Each string came from a Create call, so the test owns it and must release it.
  CFRelease(header);
  CFRelease(yes);
  CFRelease(no);
}

TEST_F(AppKitTest, PointerLocationCountsUpFromTheBottomOfTheMainDisplay) {
  desktop::TheDesktop().pointerX = 10;
  desktop::TheDesktop().pointerY = 80;
  // The main display is 1080 high after a reset, so 80 down from the top is 1000 up from the
  // bottom.
  EXPECT_EQ(NSEvent::mouseLocation().y, 1080 - 80);
  EXPECT_TRUE(NSApplicationLoad());
}
