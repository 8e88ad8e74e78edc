// The recovery window's last word: the title says whether the files were
// saved, and a failure says how many and why in the window itself.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "app/recover_process_wnd.h"
#include "gui/gui_support.h"
#include "ui/language_manager.h"

namespace pellmoor {
namespace {

FileEntryRecord Carved(const char* name) {
  FileEntryRecord r;
  std::memset(&r, 0, sizeof r);
  std::strncpy(r.name, name, sizeof r.name - 1);
  r.sourceKind = kSourceCarving;
  r.size = 100;
  return r;
}

TEST(RecoverProcessWnd, AFailedRecoveryNeverReadsAsFinished) {
  test::TempDir config, out;
  test::UseShippedLanguages(config.path());
  ui::GetLanguageManager().SetLanguage("English");
  // No scanned area holds these entries: none of them can be saved.
  FileEntryRecord photo = Carved("100.jpg"), note = Carved("200.txt");
  app::CRecoverProcessWnd window(nullptr, {&photo, &note}, {}, QString::fromStdString(out.path().string()));
  ASSERT_TRUE(window.Create());
  QString title, line;
  test::AnswerNextModal([&](QWidget* shown) {
    auto* finish = shown->findChild<QPushButton*>("FinishBtn");
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return finish->isVisible(); }));
    title = shown->findChild<QLabel*>("title")->text();
    line = shown->findChild<QLabel*>("current")->text();
    finish->click();
  });
  window.ShowModal();
  EXPECT_EQ(title, "Recovery failed");
  EXPECT_TRUE(line.startsWith("2 of 2 files could not be saved: ")) << line;
  EXPECT_FALSE(line.contains("Saved in")) << line;
}

}  // namespace
}  // namespace pellmoor
