#pragma once
// Where the tests' pictures go, and the names a failing test leaves its picture under.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A path in the picture folder ($ZV_TEST_ARTIFACTS, else the build's test-artifacts folder), which
// is made when missing.
inline std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("ZV_TEST_ARTIFACTS");
  const std::string folder = dir && dir[0] ? dir : ZV_TEST_ARTIFACTS_DIR;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder + "/" + name;
}

// "<suite>.<test><suffix>" of the running test; the '/' of parameterised names becomes '_' so
// that the name stays one file.
inline std::string CurrentTestFileName(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
  for (char& ch : name)
    if (ch == '/') ch = '_';
  return name;
}
