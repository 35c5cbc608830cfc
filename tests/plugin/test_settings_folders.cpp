// Settings folders in a temporary home: their paths, their modes, and what an odd
// application-support folder leads to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "IPlugPathes.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh home of its own and a known umask. SetUp points HOME at it; TearDown puts
// back the mask and HOME's earlier value and removes the folders.
class SettingsFolders : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; remove_all then clears
    // whatever an interrupted run left under the same name.
    mHome = fs::path(::testing::TempDir()) / ("zv_home_" + std::to_string(getpid()));
    fs::remove_all(mHome);
    fs::create_directories(mHome / "Library" / "Application Support");
    const char* old = std::getenv("HOME");
    mOldHome = old ? old : "";
    setenv("HOME", mHome.c_str(), 1);
    // A new folder gets its requested mode less the umask, so with 022 a request for 0777 comes
    // out as 0755, whatever mask the tests were started with.
    mOldMask = umask(022);
  }
  void TearDown() override {
    umask(mOldMask);
    setenv("HOME", mOldHome.c_str(), 1);
    fs::remove_all(mHome);
  }
  std::string AppSupport() const { return (mHome / "Library" / "Application Support").string(); }
  static mode_t ModeOf(const std::string& path) {
    // lstat reports on the path itself, so a symbolic link in the folder's place would not be
    // followed.
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  fs::path mHome;
  std::string mOldHome;
  mode_t mOldMask = 0;
};

}  // namespace

TEST_F(SettingsFolders, AreMadeInTheUsersApplicationSupportFolderWithMode0755) {
  IPlugPathes p;
  p.BuildSettingsFolders();
  const std::string settings = AppSupport() + "/Zarvolint2/";
  EXPECT_EQ(p.mSettingsFolder.Get(), settings);
  EXPECT_EQ(p.mFormatSettingsFolder.Get(), settings + "RTAS/");
  EXPECT_STREQ(p.mBundleFolder.Get(), "");  // no editor to find the bundle with
  EXPECT_TRUE(fs::is_directory(settings));
  EXPECT_TRUE(fs::is_directory(settings + "RTAS"));
  EXPECT_EQ(ModeOf(AppSupport() + "/Zarvolint2"), 0755u);
  EXPECT_EQ(ModeOf(AppSupport() + "/Zarvolint2/RTAS"), 0755u);
  // The process's mask is left as it was.
  const mode_t mask = umask(022);
  // umask can be read only by setting it: the call returns the mask that was in force before.
  EXPECT_EQ(mask, 022u);
}

TEST_F(SettingsFolders, ExistingFoldersAreLeftAsTheyAre) {
  const std::string settings = AppSupport() + "/Zarvolint2";
  fs::create_directories(settings + "/RTAS");
  // 0700 differs from the 0755 a new folder gets, so a changed mode would show; the marker file
  // shows whether the contents survive.
  chmod(settings.c_str(), 0700);
  fs::path marker = fs::path(settings) / "RTAS" / "keep.txt";
  {
    FILE* f = std::fopen(marker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
  }
  IPlugPathes p;
  p.BuildSettingsFolders();
  EXPECT_EQ(ModeOf(settings), 0700u);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(SettingsFolders, OddApplicationSupportPaths) {
  struct Case {
    const char* name;
    std::string appSupport;
    std::string settings;  // expected mSettingsFolder
    bool made;             // whether the settings folder exists afterwards
  };
  const std::string missing = (mHome / "gone").string();
  // The path is filled in even when the folder cannot be made: a missing parent is not created, so
  // nothing appears on disk. A trailing slash is not doubled.
  const Case cases[] = {
      {"ends in a slash", AppSupport() + "/", AppSupport() + "/Zarvolint2/", true},
      {"parent missing", missing, missing + "/Zarvolint2/", false},
      {"empty", "", "", false},
  };
  for (const Case& c : cases) {
    IPlugPathes p;
    p.BuildSettingsFoldersIn(c.appSupport.c_str());
    EXPECT_EQ(p.mSettingsFolder.Get(), c.settings) << c.name;
    EXPECT_EQ(fs::is_directory(c.settings), c.made) << c.name;
    if (c.settings.empty()) {
      EXPECT_STREQ(p.mFormatSettingsFolder.Get(), "") << c.name;
    }
  }
  // An empty path makes nothing at the root of the file system either.
  IPlugPathes p;
  // A null path counts as an empty one and leaves the settings path empty.
  p.BuildSettingsFoldersIn(nullptr);
  EXPECT_STREQ(p.mSettingsFolder.Get(), "");
  EXPECT_FALSE(fs::exists("/Zarvolint2"));
}
