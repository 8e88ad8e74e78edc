/*
 * Exercises start-up and shutdown. A second copy asks the first to raise its window through
 * CSingleInstance; if the first copy holds the lock but cannot be reached, the second shows the
 * "running" box instead. Missing picture formats are reported and shown. The exit clean-up ends
 * only the Player programs in the program folder and removes the video temporary. The
 * single-instance tests share a lock in a temporary runtime folder, and the exit test changes
 * XDG_DATA_HOME and puts it back at the end.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLockFile>
#include <QLabel>
#include <QMessageBox>

#include "app/main_wnd.h"
#include "app/startup.h"
#include "gui/gui_support.h"
#include "ui/single_instance.h"

namespace pellmoor {
namespace {

using test::TempDir;

TEST(Startup, SecondStartRaisesTheFirstWindow) {
  TempDir runtime, config, sys;
  test::UseShippedLanguages(config.path());
  std::filesystem::create_directories(sys / "block");
  const QString folder = QString::fromStdString(runtime.path().string());

  // Both instances use the same name and folder, so they compete for one lock; `second` below must
  // fail to take it.
  ui::CSingleInstance first("pellmoor-test", folder);
  ASSERT_TRUE(first.Acquire());
  app::CMainWnd window({sys.path().string(), (sys / "udev").string()});
  ASSERT_TRUE(window.Create());
  QObject::connect(&first, &ui::CSingleInstance::raiseRequested, &window,
                   &app::CMainWnd::RaiseFromOtherInstance);
  // Showing, minimizing and then hiding leaves the window both hidden and minimized. The later
  // isMinimized check therefore proves that RaiseFromOtherInstance restores the window as well as
  // showing it.
  window.show();
  window.showMinimized();
  window.hide();
  ASSERT_FALSE(window.isVisible());

  ui::CSingleInstance second("pellmoor-test", folder);
  EXPECT_FALSE(second.Acquire());
  // The second start writes its request; the first one's event loop answers it.
  EXPECT_TRUE(second.AskFirstToRaise());
  // Both instances live in this one process, so the request arrives only while events are
  // processed here.
  EXPECT_TRUE(test::ProcessEventsUntil([&] { return window.isVisible(); }));
  EXPECT_FALSE(window.isMinimized());
}

TEST(Startup, FirstCopyThatCannotBeReachedGivesTheRunningBox) {
  TempDir runtime, config;
  test::UseShippedLanguages(config.path());
  const QString folder = QString::fromStdString(runtime.path().string());
  ui::CSingleInstance probe("pellmoor-test", folder);
  // A first copy that holds the lock but does not answer.
  QLockFile held(probe.LockPath());
  ASSERT_TRUE(held.tryLock(0));

  ui::CSingleInstance later("pellmoor-test", folder);
  QString title, text;
  // Set up before the call that shows the box, so the labels are read while the box is open, and
  // closing it lets the call return.
  test::AnswerNextModal([&](QWidget* box) {
    title = box->findChild<QLabel*>("title")->text();
    text = box->findChild<QLabel*>("message")->text();
    box->close();
  });
  // True tells the caller that this copy should not go on.
  EXPECT_TRUE(app::HandOverToFirstCopy(later));
  EXPECT_EQ(title, "Information");
  EXPECT_EQ(text, "Varnholt Pellmoor is running.");

  held.unlock();
  // With the lock released, this instance takes it, so there is no first copy to hand over to.
  ui::CSingleInstance first("pellmoor-test", folder);
  EXPECT_FALSE(app::HandOverToFirstCopy(first)) << "the only copy goes on";
}

TEST(Startup, MissingPictureFormatShowsTheFailureText) {
  TempDir config;
  test::UseShippedLanguages(config.path());
  EXPECT_TRUE(app::MissingImageFormats({"bmp", "gif", "jpeg", "png", "svg"}).isEmpty());
  EXPECT_EQ(app::MissingImageFormats({"png", "bmp"}), (QStringList{"jpeg", "gif"}));

  QString title, text;
  test::AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    box->accept();
  });
  // jpeg is missing here, so the box is shown and the check fails.
  EXPECT_FALSE(app::CheckImageFormats({"png", "bmp", "gif"}));
  EXPECT_EQ(title, "Information");
  EXPECT_EQ(text, "COM component registration failed, the application can not complete initialization!");
  EXPECT_TRUE(app::CheckImageFormats({"jpeg", "png", "gif", "bmp"}));
}

// With a copy of sleep as `program`, the child sleeps for 60 seconds. _exit(127) after a failed
// exec keeps the child from running on into the test's code.
pid_t Spawn(const std::string& program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

bool Ended(pid_t pid) {
  int status = 0;
  // waitpid with WNOHANG returns the pid only once the child has ended, and that call also reaps
  // it; events keep being processed while waiting.
  return test::ProcessEventsUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
}

TEST(Startup, ExitEndsOnlyOurOwnPlayersAndDeletesTheVideoTemporary) {
  TempDir program, other, data;
  for (const auto* dir : {&program, &other})
    std::filesystem::copy_file("/bin/sleep", *dir / "Player");
  // Player1 lies in the program folder but has a longer name; it is expected to be ended too.
  std::filesystem::copy_file("/bin/sleep", program / "Player1");
  const pid_t ours = Spawn((program / "Player").string());
  const pid_t ours1 = Spawn((program / "Player1").string());
  const pid_t theirs = Spawn((other / "Player").string());
  // Wait until each runs its program (not the test's own image any more).
  for (pid_t pid : {ours, ours1, theirs}) {
    ASSERT_TRUE(test::ProcessEventsUntil([pid] {
      std::error_code ec;
      // If the link cannot be read, the error code leaves an empty path, whose empty filename also
      // ends the wait.
      return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() != "test_gui";
    }));
  }

  const std::string oldData = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const auto scanLog = data / "Varnholt Pellmoor" / "ScanLog";
  std::filesystem::create_directories(scanLog);
  test::WriteFileBytes(scanLog / "tmp.avi", {1, 2, 3});
  test::WriteFileBytes(scanLog / "tmp.jpg", {1, 2, 3});

  app::CleanUpAtExit(QString::fromStdString(program.path().string()));
  EXPECT_TRUE(Ended(ours));
  EXPECT_TRUE(Ended(ours1));
  int status = 0;
  // A result of 0 means the child is still running; it is then killed and reaped so that no
  // sleeper outlives the test.
  EXPECT_EQ(::waitpid(theirs, &status, WNOHANG), 0) << "another program named Player was ended";
  ::kill(theirs, SIGKILL);
  ::waitpid(theirs, &status, 0);
  EXPECT_FALSE(std::filesystem::exists(scanLog / "tmp.avi"));
  // Only the video temporary is removed; the picture beside it stays.
  EXPECT_TRUE(std::filesystem::exists(scanLog / "tmp.jpg"));
  app::CleanUpAtExit(QString::fromStdString(program.path().string()));  // nothing left: no harm
  if (oldData.empty()) ::unsetenv("XDG_DATA_HOME"); else ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
}

}  // namespace
}  // namespace pellmoor
