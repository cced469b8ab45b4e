#ifndef TESTS_MORVEL_TEMPFOLDER_H
#define TESTS_MORVEL_TEMPFOLDER_H

// A fresh folder per test, the working folder while the test runs, removed
// with everything in it afterwards (links inside are removed, not followed).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class TempFolderTest : public testing::Test
{
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/morvel-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    folder = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
  }

  void TearDown() override
  {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  static void WriteFile(const std::string &path, const std::string &contents)
  {
    std::ofstream(path, std::ios::binary) << contents;
  }

  static std::string ReadFile(const std::string &path)
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
  }

  std::string folder;  // absolute, without a final "/"

private:
  std::filesystem::path previous;
};

#endif
