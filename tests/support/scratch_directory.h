#pragma once

// A fresh directory that the test process works in while the object lives, for
// files the engine writes under fixed names (the debug log). Named after the
// process and the running test, so that parallel test runs never share one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

class ScratchWorkingDirectory {
 public:
  explicit ScratchWorkingDirectory(const std::string& prefix)
      : old_cwd_(std::filesystem::current_path()),
        path_(std::filesystem::temp_directory_path() /
              (prefix + std::to_string(::getpid()) + "_" + flat_test_name())) {
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~ScratchWorkingDirectory() {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(path_);
  }
  ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
  ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  // Parameterised tests are named "Name/Index": one directory level, not two.
  static std::string flat_test_name() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
  }

  std::filesystem::path old_cwd_, path_;
};
