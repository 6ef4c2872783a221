#pragma once
// Temporary directories of the tests: each is fresh, under the system's
// temporary folder, and goes with all it holds when the test is done.
#include <filesystem>
#include <string>

// A fresh directory named `prefix`-XXXXXX; fails the current test if it
// cannot be made. Removed with everything in it, unreadable files and
// folders included, at the end of its scope.
struct TempDir {
  std::filesystem::path path;

  explicit TempDir(const std::string& prefix = "meru-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path / name).string(); }
};

// A fresh temporary directory as the working directory for the test's
// lifetime (each test program is a process of its own, so this is safe
// under parallel CTest); the previous one is the working directory again
// afterwards.
struct TempWorkDir {
  TempDir dir{"meru-work"};
  std::string path;      // dir.path
  std::string previous;  // the working directory before
  TempWorkDir();
  ~TempWorkDir();
};
