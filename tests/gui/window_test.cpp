/*
 * Tests the window framework under the application's windows. Skin text tags are turned into rich
 * text and plain text. Control signals and timers reach CWindowWnd::Notify with their sender. Item
 * ticks are reported only when the user makes them. The message boxes get their titles, buttons
 * and key handling per kind, and ConfirmAction gets its named buttons. The message box tests load
 * the shipped languages into a temporary configuration folder first.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gui/gui_support.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"
#include "ui/skin_text.h"
#include "ui/window.h"

namespace pellmoor {
namespace {

using test::TempDir;

TEST(SkinText, TagsBecomeRichTextAndPlainPartsAreEscaped) {
  struct Case {
    QString tagged;
    std::vector<QString> contains;
    QString plain;
  };
  // The third case shows that text outside tags is HTML-escaped, an unknown tag such as {5} stays
  // as text, and a stray closing {/f} is dropped. The second and fourth cases show that a .png
  // image name is shown from the .svg of the same name under the skin resources.
  const std::vector<Case> cases{
      {"{f 7}{c #316D1E}42{/c}{/f}", {"font-weight:600", "color:#316D1E", ">42</span></span>"}, "42"},
      {"{f 5}{x 5}{i physical_drive.png 1 0}{x 2}Disk 1{/5}",
       {":/skin/images/physical_drive.svg", "Disk 1</span>", "&nbsp;"}, "Disk 1"},
      {"a <b>&amp; {5} {/f}", {"a &lt;b&gt;&amp;amp; {5} "}, "a <b>&amp; {5}"},
      {"{i FileIcon/image_error.png 1 0}x", {":/skin/images/FileIcon/image_error.svg"}, "x"},
  };
  for (const auto& c : cases) {
    const QString html = ui::SkinTextToHtml(c.tagged);
    for (const auto& part : c.contains)
      EXPECT_TRUE(html.contains(part)) << c.tagged.toStdString() << " -> " << html.toStdString();
    EXPECT_EQ(ui::PlainSkinText(c.tagged), c.plain) << c.tagged.toStdString();
  }
  // The path returned for a .png name must exist among the shipped resources.
  EXPECT_TRUE(QFile::exists(ui::SkinImagePath("FileIcon/image_error.png")));
  EXPECT_TRUE(QFile::exists(ui::SkinImagePath("drive_usb.png")));

  QTreeWidgetItem item;
  // On a tree item, the tags become item properties: {f 5} makes the font bold, {i …} sets the
  // icon, and the text is the plain part.
  ui::SetSkinItemText(&item, 0, "{f 5}{i removable_drive.png 1 0}{x 2}Removable Disk 2{/f}");
  EXPECT_EQ(item.text(0), "Removable Disk 2");
  EXPECT_TRUE(item.font(0).bold());
  EXPECT_FALSE(item.icon(0).isNull());
}

// A window that records what it is told.
class RecordingWnd : public ui::CWindowWnd {
 public:
  std::vector<std::pair<QString, QString>> seen;  // type, sender name
  std::vector<int> timerIds;

 protected:
  void Notify(ui::TNotifyUI& msg) override {
    seen.emplace_back(msg.type, msg.sender ? msg.sender->objectName() : QString());
    if (msg.type == "timer") {
      timerIds.push_back(msg.timerId);
      KillTimer(msg.sender, msg.timerId);
    }
  }
};

TEST(WindowFramework, SignalsArriveAsNotificationsWithTheirSender) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateFromSkin("xml/MessageBox_Question.xml"));
  ASSERT_NE(window.FindControl<QPushButton>("okbtn"), nullptr);
  EXPECT_EQ(window.FindControl("nosuchcontrol"), nullptr);
  window.show();
  window.FindControl<QPushButton>("cancelbtn")->click();
  window.show();  // a second show is no second "windowinit"
  const std::vector<std::pair<QString, QString>> want{{"windowinit", window.objectName()},
                                                      {"click", "cancelbtn"}};
  EXPECT_EQ(window.seen, want);

  // Starts timer id 7 with a 10 ms interval on the "message" control; its tick reports that
  // control as the sender.
  window.SetTimer(window.FindControl("message"), 7, 10);
  EXPECT_TRUE(window.IsTimerRunning(window.FindControl("message"), 7));
  ASSERT_TRUE(test::ProcessEventsUntil([&] { return !window.timerIds.empty(); }));
  EXPECT_EQ(window.timerIds, std::vector<int>{7});
  // Other notifications (activation, focus) may arrive in the same event loop turn on a busy
  // machine, so the timer's is looked for rather than expected last.
  EXPECT_NE(std::find(window.seen.begin(), window.seen.end(),
                      std::make_pair(QString("timer"), QString("message"))),
            window.seen.end());
  EXPECT_FALSE(window.IsTimerRunning(window.FindControl("message"), 7));
}

TEST(WindowFramework, ItemCheckClicksAreTheUsersOnly) {
  RecordingWnd window;
  ASSERT_TRUE(window.CreateFromSkin("xml/skin.xml"));
  // Item-based lists ("DiskList"); "FileList" is a model view with its own ticks.
  auto* list = window.FindControl<QTreeWidget>("DiskList");
  ASSERT_NE(list, nullptr);
  auto* row = new QTreeWidgetItem(list);
  ui::SetItemCheckState(row, 0, Qt::Unchecked);
  // Check states changed through SetItemCheckState send no notification, even when the state
  // really changes.
  ui::SetItemCheckState(row, 0, Qt::Checked);
  EXPECT_TRUE(window.seen.empty());
  row->setCheckState(0, Qt::Unchecked);  // what a click on the box does
  ASSERT_EQ(window.seen.size(), 1u);
  EXPECT_EQ(window.seen[0], std::make_pair(QString("list_check_click"), QString("DiskList")));
}

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { test::UseShippedLanguages(config_.path()); }
  TempDir config_;
};

TEST_F(MessageBoxTest, EachKindHasItsSkinTitleAndButtons) {
  struct Kind {
    int kind;
    QString title;
    bool cancel;
  };
  // Kinds 0 to 4 have their own titles, and an unknown kind (9) falls back to "Error". Only
  // Confirm and Question have a cancel button.
  const std::vector<Kind> kinds{{0, "Error", false},     {1, "Confirm", true}, {2, "Information", false},
                                {3, "Warning", false},   {4, "Question", true}, {9, "Error", false}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ui::CMessageBox box;
    ASSERT_TRUE(box.Prepare(k.kind, "Some text"));
    EXPECT_EQ(box.FindControl<QLabel>("title")->text(), k.title);
    EXPECT_EQ(box.FindControl<QLabel>("message")->text(), "Some text");
    EXPECT_EQ(box.FindControl("cancelbtn") != nullptr, k.cancel);
    EXPECT_EQ(box.FindControl<QPushButton>("okbtn")->text(), "OK");
    EXPECT_EQ(box.objectName(), "UIMessageBox");
    // Whatever the text, the box keeps at least 400 by 160 pixels.
    EXPECT_GE(box.width(), 400);
    EXPECT_GE(box.height(), 160);
  }
}

// Return takes the default button; Escape is the cancel path where there is
// one and OK where OK is all there is.
TEST_F(MessageBoxTest, ReturnTakesTheDefaultEscapeCancelsWhereItCan) {
  auto press = [](QWidget* w, int key) {
    // Only the key press is sent, directly to the box, without any key release.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
  };
  struct Case {
    const char* what;
    int kind;
    int key;
    int result;
  };
  // Escape gives Cancel where the kind has a cancel button; on an information box it gives OK.
  const Case cases[] = {
      {"Return on a question", ui::kMessageQuestion, Qt::Key_Return, ui::kResultOk},
      {"Enter on a question", ui::kMessageQuestion, Qt::Key_Enter, ui::kResultOk},
      {"Escape on a question", ui::kMessageQuestion, Qt::Key_Escape, ui::kResultCancel},
      {"Escape on a confirmation", ui::kMessageConfirm, Qt::Key_Escape, ui::kResultCancel},
      {"Escape on a note", ui::kMessageInformation, Qt::Key_Escape, ui::kResultOk},
      {"Return on a note", ui::kMessageInformation, Qt::Key_Return, ui::kResultOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::CMessageBox box;
    test::AnswerNextModal([&](QWidget* shown) { press(shown, c.key); });
    EXPECT_EQ(box.ShowMessageBox(c.kind, "Continue?"), c.result);
  }

  ui::CMessageBox confirm;
  test::AnswerNextModal([](QWidget* box) { box->findChild<QPushButton*>("cancelbtn")->click(); });
  EXPECT_EQ(confirm.ShowMessageBox(ui::kMessageConfirm, "Sure?"), 2);
  test::AnswerNextModal([](QWidget* box) { box->findChild<QPushButton*>("okbtn")->click(); });
  EXPECT_EQ(ui::ShowMessageBox(ui::kMessageWarning, nullptr, "Careful"), 1);
}

// A question about stopping work names its buttons after what they do, and
// every key leads to the safe one.
TEST_F(MessageBoxTest, ConfirmActionNamesItsButtonsAndDefaultsToTheSafeOne) {
  auto press = [](QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
  };
  QString action, safe;
  test::AnswerNextModal([&](QWidget* box) {
    action = box->findChild<QPushButton*>("okbtn")->text();
    safe = box->findChild<QPushButton*>("cancelbtn")->text();
    // Return takes the safe button here, so even the default key gives false.
    press(box, Qt::Key_Return);
  });
  EXPECT_FALSE(ui::ConfirmAction(nullptr, "Stop the scan?", "Stop scan", "Keep scanning"));
  EXPECT_EQ(action, "Stop scan");
  EXPECT_EQ(safe, "Keep scanning");
  test::AnswerNextModal([&](QWidget* box) { press(box, Qt::Key_Escape); });
  EXPECT_FALSE(ui::ConfirmAction(nullptr, "Stop the scan?", "Stop scan", "Keep scanning"));
  test::AnswerNextModal([](QWidget* box) { box->findChild<QPushButton*>("okbtn")->click(); });
  // Only an explicit click on the action button returns true.
  EXPECT_TRUE(ui::ConfirmAction(nullptr, "Stop the scan?", "Stop scan", "Keep scanning"));
}

}  // namespace
}  // namespace pellmoor
