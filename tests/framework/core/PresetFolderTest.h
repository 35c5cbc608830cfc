#pragma once
// A fresh folder per test for an XmlPlug's preset files, removed with all it holds (sub-folders
// and locked ones included).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "XmlPlug.h"

class PresetFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/zv-presets-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = std::string(templ) + "/";
    chmod(dir.c_str(), 0755);
    DefineKinds(plug);
    vendor.Set("Kestravone");
    name.Set("XmlPlug");
    version.Set("1.0.18");
    folder.Set(dir.c_str());
  }
  void TearDown() override { Remove(dir); }

  static void Remove(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0755);
      for (const std::string& e : Entries(path)) Remove(path + "/" + e);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  // The names in a folder, sorted.
  static std::vector<std::string> Entries(const std::string& folderPath) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folderPath.c_str())) {
      while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
      closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> Files() const { return Entries(dir); }
  // What body answers while no file may grow past limit bytes (a write past it fails with EFBIG,
  // as on a full disk); false when the limit cannot be set.
  static bool WithFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return false;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
      std::signal(SIGXFSZ, oldHandler);
      return false;
    }
    const bool result = body();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return result;
  }
  std::string Read(const std::string& file) const {
    std::ifstream in(dir + file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& file, const std::string& text) const {
    std::ofstream(dir + file, std::ios::binary) << text;
  }

  std::string dir;
  XmlPlug plug;
  WDL_String vendor, name, version, folder;
};
