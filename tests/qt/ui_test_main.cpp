// The window tests' main: the tests run with a home of their own, a fresh
// temporary folder removed at the end, so that nothing Qt writes (a file
// dialog's state in QtProject.conf, settings, caches) lands in the home of
// whoever runs them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QStandardPaths>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kHomePrefix = "vellmark-ui-home-";

TEST(TestHome, QtWritesBelowATemporaryHome) {
  const std::string home = qgetenv("HOME").toStdString();
  EXPECT_NE(home.find(kHomePrefix), std::string::npos) << home;
  for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::AppConfigLocation,
                              QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation}) {
    const std::string path = QStandardPaths::writableLocation(location).toStdString();
    EXPECT_EQ(path.rfind(home + "/", 0), 0u) << path;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::error_code ec;
  std::string home = (std::filesystem::temp_directory_path(ec) / (std::string(kHomePrefix) + "XXXXXX")).string();
  if (ec || mkdtemp(home.data()) == nullptr) {
    std::perror("ui_tests: cannot make a temporary home");
    return 1;
  }
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(name);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::filesystem::remove_all(home, ec);
  return status;
}
