// The workflow tests run on a Qt application (offscreen when no display is
// set), with the scan history in a folder of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char dataHome[] = "/tmp/pellmoor-workflow-test-XXXXXX";
  if (mkdtemp(dataHome)) setenv("XDG_DATA_HOME", dataHome, 1);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::system(("rm -rf '" + std::string(dataHome) + "'").c_str());
  return result;
}
