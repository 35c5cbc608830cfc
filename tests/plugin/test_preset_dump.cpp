// The hidden preset dump: its 27 lines, its numbers whatever the locale, and what it does with an
// unusable or booby-trapped folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NullGraphics.h"
#include "Zarvolint2.h"

namespace fs = std::filesystem;

namespace {

// An editor whose bundle lies in a folder of the test's choosing and which records its alerts.
class DumpEditor : public NullGraphics {
public:
  explicit DumpEditor(IPlugBase* plug) : NullGraphics(plug) {}
  void GetBundleFolder(WDL_String* out) override { out->Set(folder.c_str()); }
  int ShowAlert(const char* text, const char*, int) override {
    alerts.push_back(text ? text : "");
    return kAlertDefault;
  }
  std::string folder;
  std::vector<std::string> alerts;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

class PresetDump : public ::testing::Test {
protected:
  void SetUp() override {
    mDir = fs::path(::testing::TempDir()) / ("zv_dump_" + std::to_string(getpid()));
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    mEditor = new DumpEditor(&mPlug);
    mEditor->folder = mDir.string() + "/";
    mPlug.AttachEditor(mEditor);
  }
  void TearDown() override {
    fs::permissions(mDir, fs::perms::owner_all);
    fs::remove_all(mDir);
  }
  // The click area's command as a click in the editor gives it.
  void Click(bool shift) {
    mEditor->mPointerHeld = true;
    mEditor->mLastMods.mShiftKey = shift;
    mPlug.HandleParamChange(kPresetDumpCommand);
    mEditor->mPointerHeld = false;
  }
  fs::path Target() const { return mDir / Zarvolint2::kPresetDumpFile; }

  Zarvolint2 mPlug;
  DumpEditor* mEditor = nullptr;
  fs::path mDir;
};

}  // namespace

TEST_F(PresetDump, AShiftClickWritesTheTwentySevenLinesWithTheDefaults) {
  Click(true);
  ASSERT_TRUE(fs::is_regular_file(Target())) << mPlug.LastPresetDumpError();
  const auto lines = Lines(ReadFile(Target()));
  ASSERT_EQ(lines.size(), 27u);
  EXPECT_EQ(lines[0], "mmax_presets++;");
  EXPECT_EQ(lines[1], "MakePresetFromNamedParams(\"xxx\",");
  EXPECT_EQ(lines[2], "\t\t\t\t\t\t\t23,");
  EXPECT_EQ(lines[3], "\t\t\t\t\t\t\tkFiltermode,\t\t\t\t0,");
  EXPECT_EQ(lines[4], "\t\t\t\t\t\t\tkLowCut,\t\t\t\t300.0,");
  EXPECT_EQ(lines[7], "\t\t\t\t\t\t\tkTargetLevel,\t\t\t\t-18.0,");
  EXPECT_EQ(lines[25], "\t\t\t\t\t\t\tkScreenOn,\t\t\t\t1");
  EXPECT_EQ(lines[26], "\t\t\t\t\t\t\t);");
  EXPECT_TRUE(mEditor->alerts.empty());
  // Readable by others as an ordinary source file; no temporary file is left behind.
  EXPECT_EQ(fs::status(Target()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(mDir), fs::directory_iterator()), 1);
}

TEST_F(PresetDump, ValuesAreTruncatedOrRoundedAsTheirRowsSay) {
  struct Case {
    int param;
    double value;
    int line;
    const char* text;
  };
  const Case cases[] = {
      {kAB, 0.9, 13, "\t\t\t\t\t\t\tkAB,\t\t\t\t0,"},
      {kSync, -0.9, 15, "\t\t\t\t\t\t\tkSync,\t\t\t\t0,"},
      {kLowCut, 312.46, 4, "\t\t\t\t\t\t\tkLowCut,\t\t\t\t312.5,"},
      {kVolume, -6.25, 12, "\t\t\t\t\t\t\tkVolume,\t\t\t\t-6.2,"},
      {kScreenOn, 0.0, 25, "\t\t\t\t\t\t\tkScreenOn,\t\t\t\t0"},
  };
  for (const Case& c : cases) mPlug.GetParam(c.param)->SetValue(c.value);
  const auto lines = Lines(mPlug.ComposePresetDump());
  ASSERT_EQ(lines.size(), 27u);
  for (const Case& c : cases) EXPECT_EQ(lines[static_cast<size_t>(c.line)], c.text) << c.param;
}

// The host may run under a decimal-comma locale; the dump is source code and keeps its points.
TEST_F(PresetDump, NumbersKeepTheirPointUnderADecimalCommaLocale) {
  const std::string old = std::setlocale(LC_ALL, nullptr);
  ASSERT_TRUE(std::setlocale(LC_ALL, "de_DE.UTF-8")) << "no de_DE.UTF-8 locale (the comma_locale fixture makes it)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  mPlug.GetParam(kLowCut)->SetValue(312.46);
  const std::string text = mPlug.ComposePresetDump();
  std::setlocale(LC_ALL, old.c_str());
  ASSERT_STREQ(probe, "1,5");  // the locale does print commas
  EXPECT_NE(text.find("kLowCut,\t\t\t\t312.5,"), std::string::npos);
  EXPECT_EQ(text.find("312,5"), std::string::npos);
}

TEST_F(PresetDump, AnExistingFileIsReplaced) {
  { std::ofstream(Target()) << "old\n"; }
  mPlug.GetParam(kTargetLevel)->SetValue(-23.0);
  Click(true);
  const std::string text = ReadFile(Target());
  EXPECT_NE(text.find("kTargetLevel,\t\t\t\t-23.0,"), std::string::npos);
  EXPECT_EQ(text.find("old"), std::string::npos);
}

TEST_F(PresetDump, WithoutShiftOrWithoutAHeldPointerNothingIsWritten) {
  Click(false);
  EXPECT_FALSE(fs::exists(Target()));
  mEditor->mLastMods.mShiftKey = true;
  mPlug.HandleParamChange(kPresetDumpCommand);  // host automation or a restore: no press
  EXPECT_FALSE(fs::exists(Target()));
}

// A symbolic link planted at the target is replaced by the file; what it pointed at is untouched.
TEST_F(PresetDump, APlantedSymbolicLinkIsNotFollowed) {
  const fs::path victim = mDir / "victim.txt";
  { std::ofstream(victim) << "precious\n"; }
  fs::create_symlink(victim, Target());
  Click(true);
  EXPECT_EQ(ReadFile(victim), "precious\n");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(Target())));
  EXPECT_EQ(Lines(ReadFile(Target())).size(), 27u);
}

TEST_F(PresetDump, AnUnusableFolderIsReportedAndDamagesNothing) {
  struct Case {
    const char* name;
    std::string folder;
  };
  { std::ofstream(mDir / "plain") << "x"; }
  const Case cases[] = {
      {"no bundle folder", ""},
      {"folder is a file", (mDir / "plain").string() + "/"},
      {"folder missing", (mDir / "gone").string() + "/"},
  };
  for (const Case& c : cases) {
    mEditor->folder = c.folder;
    mEditor->alerts.clear();
    EXPECT_FALSE(mPlug.WritePresetDump(mEditor)) << c.name;
    EXPECT_EQ(mEditor->alerts.size(), 1u) << c.name;
    EXPECT_FALSE(mPlug.LastPresetDumpError().empty()) << c.name;
  }
  EXPECT_FALSE(fs::exists("/preset.txt"));
  EXPECT_EQ(ReadFile(mDir / "plain"), "x");
}

// A folder the user may not write to (meaningless for the superuser, who may write anywhere).
TEST_F(PresetDump, AReadOnlyFolderIsReportedAndKeepsItsFile) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  { std::ofstream(Target()) << "old\n"; }
  fs::permissions(mDir, fs::perms::owner_read | fs::perms::owner_exec);
  Click(true);
  fs::permissions(mDir, fs::perms::owner_all);
  EXPECT_EQ(mEditor->alerts.size(), 1u);
  EXPECT_EQ(ReadFile(Target()), "old\n");
}

// A write that fails part-way (here the file-size limit, which binds the superuser too) is
// reported and leaves the earlier file as it was.
TEST_F(PresetDump, AWriteThatFailsPartWayIsReportedAndKeepsTheFile) {
  { std::ofstream(Target()) << "old\n"; }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  Click(true);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(mEditor->alerts.size(), 1u);
  EXPECT_EQ(ReadFile(Target()), "old\n");
}
