// Replacing files without losing what the user set up: the shared replacement, and the XML preset
// save that uses it (links, protected files, locked folders, owners, modes and hard links).
//
// The tests run as the superuser, whom the kernel lets write anything. A protected file is then
// judged by its write bits (the documented rule of ReplaceRules::refuseProtected); what a normal
// user meets is tested in a child that drops to the unprivileged user nobody.
#include <gtest/gtest.h>

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "PresetFolderTest.h"

namespace {

constexpr uid_t kNobody = 65534;

class Replacing : public PresetFolderTest {
protected:
  bool Save(const std::string& file) {
    WDL_String path, fileName(file.c_str()), presetName("Saved");
    return plug.SavePresetFile(&vendor, &name, &version, &path, &folder, &fileName, &presetName, false, false, nullptr);
  }
  static bool IsSavedDocument(const std::string& text) {
    return text.find("<Preset name=\"Saved\">") != std::string::npos &&
           text.find("<Param name=\"Gain\" val=\"-6.000000\" />") != std::string::npos;
  }
  static struct stat Status(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
  }
  // Runs body in a child as the user nobody; its result is the child's exit code (0 for true).
  static int AsNobody(const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

const char kEarlier[] = "an earlier preset\n";

}  // namespace

// A symbolic link is followed: its target gets the new document (keeping its mode) and the link
// stays a link; a link to nothing is refused.
TEST_F(Replacing, APresetSaveThroughALinkSavesItsTarget) {
  mkdir((dir + "real").c_str(), 0755);
  Write("real/target.xml", kEarlier);
  chmod((dir + "real/target.xml").c_str(), 0640);
  ASSERT_EQ(symlink("real/target.xml", (dir + "link.xml").c_str()), 0);
  plug.GetParam(0)->SetValue(-6);

  ASSERT_TRUE(Save("link.xml")) << plug.PresetFileError();
  EXPECT_TRUE(S_ISLNK(Status(dir + "link.xml").st_mode));
  EXPECT_TRUE(IsSavedDocument(Read("real/target.xml"))) << Read("real/target.xml");
  EXPECT_EQ(Status(dir + "real/target.xml").st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link.xml", "real"}));
  EXPECT_EQ(Entries(dir + "real"), std::vector<std::string>{"target.xml"});
  EXPECT_STREQ(plug.PresetFileError(), "");

  ASSERT_EQ(symlink("real/missing.xml", (dir + "dangling.xml").c_str()), 0);
  EXPECT_FALSE(Save("dangling.xml"));
  EXPECT_NE(std::string(plug.PresetFileError()).find("symbolic link to nothing"), std::string::npos)
      << plug.PresetFileError();
  EXPECT_EQ(Entries(dir + "real"), std::vector<std::string>{"target.xml"});
}

// A file nobody may write is refused with an error and keeps its text; a file with a write bit
// is saved and keeps its mode.
TEST_F(Replacing, AProtectedPresetIsRefusedNotReplaced) {
  struct Case {
    mode_t mode;
    bool saved;
  };
  plug.GetParam(0)->SetValue(-6);
  for (const Case c : {Case{0444, false}, Case{0400, false}, Case{0000, false}, Case{0644, true}, Case{0200, true},
                       Case{0464, true}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    Write("p.xml", kEarlier);
    chmod((dir + "p.xml").c_str(), c.mode);
    EXPECT_EQ(Save("p.xml"), c.saved);
    EXPECT_EQ(Status(dir + "p.xml").st_mode & 07777, c.mode);
    if (c.saved) {
      EXPECT_STREQ(plug.PresetFileError(), "");
      chmod((dir + "p.xml").c_str(), 0644);
      EXPECT_TRUE(IsSavedDocument(Read("p.xml"))) << Read("p.xml");
    } else {
      const std::string error = plug.PresetFileError();
      EXPECT_NE(error.find("cannot save the preset file '" + dir + "p.xml': it is write-protected"), std::string::npos)
          << error;
      chmod((dir + "p.xml").c_str(), 0644);
      EXPECT_EQ(Read("p.xml"), kEarlier);
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.xml"});
    unlink((dir + "p.xml").c_str());
  }
}

// What an unprivileged user meets: a file of another user's that they may not write is refused
// even in a folder they may write; their own file in a folder where they can make no new file
// is saved in place.
TEST_F(Replacing, ForAnUnprivilegedUserAccessRulesDecide) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to set up files of two users";
  chmod(dir.c_str(), 0777);
  Write("root.xml", kEarlier);
  chmod((dir + "root.xml").c_str(), 0644);
  mkdir((dir + "locked").c_str(), 0755);
  Write("locked/mine.xml", kEarlier);
  ASSERT_EQ(chown((dir + "locked/mine.xml").c_str(), kNobody, kNobody), 0);
  const ino_t inode = Status(dir + "locked/mine.xml").st_ino;
  plug.GetParam(0)->SetValue(-6);

  EXPECT_EQ(AsNobody([&] {
              return !Save("root.xml") &&
                     std::string(plug.PresetFileError()).find("write-protected") != std::string::npos;
            }),
            0);
  EXPECT_EQ(Read("root.xml"), kEarlier);
  EXPECT_EQ(Status(dir + "root.xml").st_uid, 0u);

  EXPECT_EQ(AsNobody([&] { return Save("locked/mine.xml"); }), 0);
  EXPECT_TRUE(IsSavedDocument(Read("locked/mine.xml"))) << Read("locked/mine.xml");
  EXPECT_EQ(Status(dir + "locked/mine.xml").st_ino, inode);
  EXPECT_EQ(Entries(dir + "locked"), std::vector<std::string>{"mine.xml"});
  // A new file cannot be made there at all.
  EXPECT_EQ(AsNobody([&] { return Save("locked/new.xml"); }), 1);
  EXPECT_EQ(Entries(dir + "locked"), std::vector<std::string>{"mine.xml"});
}

// Owner, group, permissions and further hard links survive a save: by the replacement taking
// them over, or, where it cannot (hard links), by a save in place.
TEST_F(Replacing, OwnerModeAndHardLinksSurviveASave) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files to another user";
  struct Case {
    const char* name;
    bool hardLink;
  };
  plug.GetParam(0)->SetValue(-6);
  for (const Case c : {Case{"single", false}, Case{"linked", true}}) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".xml";
    Write(file, kEarlier);
    ASSERT_EQ(chown((dir + file).c_str(), 12345, 23456), 0);
    ASSERT_EQ(chmod((dir + file).c_str(), 0604), 0);
    if (c.hardLink) {
      ASSERT_EQ(link((dir + file).c_str(), (dir + "other.xml").c_str()), 0);
    }

    ASSERT_TRUE(Save(file)) << plug.PresetFileError();
    const struct stat st = Status(dir + file);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_TRUE(IsSavedDocument(Read(file)));
    if (c.hardLink) {
      EXPECT_EQ(st.st_nlink, 2u);
      EXPECT_EQ(Status(dir + "other.xml").st_ino, st.st_ino);
      EXPECT_EQ(Read("other.xml"), Read(file));
    }
  }
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"linked.xml", "other.xml", "single.xml"}));
}

// A save in place that finds no room (the file-size limit here, as a full disk would) leaves the
// file as it was: its space is claimed before anything is overwritten.
TEST_F(Replacing, ASaveInPlaceWithoutRoomKeepsTheFile) {
  const std::string earlier(40, 'x');
  Write("linked.xml", earlier);
  ASSERT_EQ(link((dir + "linked.xml").c_str(), (dir + "other.xml").c_str()), 0);
  bool limited = false;
  const bool saved = WithFileSizeLimit(64, [&] {
    limited = true;
    return Save("linked.xml");
  });
  ASSERT_TRUE(limited);
  EXPECT_FALSE(saved);
  EXPECT_NE(std::string(plug.PresetFileError()).find("too large"), std::string::npos) << plug.PresetFileError();
  EXPECT_EQ(Read("linked.xml"), earlier);
  EXPECT_EQ(Status(dir + "linked.xml").st_nlink, 2u);
}

// The rules of each caller: a link replaced rather than followed; a new file's mode; the
// temporary file gone after a failure, and, for a signal handler, before one.
TEST_F(Replacing, TheRulesPickWhatHappensToLinksAndNewFiles) {
  Write("victim.txt", "precious\n");
  ASSERT_EQ(symlink((dir + "victim.txt").c_str(), (dir + "planted.txt").c_str()), 0);
  zv::ReplaceRules rules;
  rules.followLinks = false;
  rules.newMode = 0640;
  std::string error;
  ASSERT_TRUE(zv::ReplaceFile(dir + "planted.txt", "ours\n", 5, rules, &error)) << error;
  EXPECT_EQ(Read("victim.txt"), "precious\n");
  EXPECT_TRUE(S_ISREG(Status(dir + "planted.txt").st_mode));
  EXPECT_EQ(Read("planted.txt"), "ours\n");
  const mode_t mask = umask(022);
  ASSERT_TRUE(zv::ReplaceFile(dir + "new.txt", "n", 1, rules, &error)) << error;
  umask(mask);
  EXPECT_EQ(Status(dir + "new.txt").st_mode & 0777, 0640u);

  // Begun and not committed: the signal-safe sweep removes the temporary file, the target stays.
  zv::FileReplacement pending;
  ASSERT_TRUE(pending.Begin(dir + "new.txt", zv::ReplaceRules{}, &error)) << error;
  EXPECT_EQ(Entries(dir).size(), 4u);
  zv::RemoveTemporaryFiles();
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"new.txt", "planted.txt", "victim.txt"}));
  pending.Discard();

  // A folder or a missing folder is refused with the reason.
  mkdir((dir + "sub").c_str(), 0755);
  EXPECT_FALSE(zv::ReplaceFile(dir + "sub", "x", 1, zv::ReplaceRules{}, &error));
  EXPECT_EQ(error, "it is a folder");
  EXPECT_FALSE(zv::ReplaceFile(dir + "none/x.txt", "x", 1, zv::ReplaceRules{}, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"new.txt", "planted.txt", "sub", "victim.txt"}));
}
