/*
 * Builds and runs the program's modal message boxes from skin files. Prepare loads the skin for
 * the kind, fills the title and message labels and applies the "MessageBox" language texts.
 * ShowCentred then places the box and runs it modally. Notify turns button clicks into results,
 * and the Return and Escape handlers reuse the same buttons. ConfirmAction relabels the two
 * buttons and makes the safe one the default before showing.
 */
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "ui/language_manager.h"
#include "ui/skin_text.h"

namespace pellmoor::ui {

namespace {

// Any kind outside 0 to 4, such as -1 or 7, becomes Error, so the five-entry tables below are
// never indexed outside their range.
int KnownKind(int kind) { return kind < 0 || kind > kMessageQuestion ? kMessageError : kind; }

}  // namespace

QString MessageBoxSkinFile(int kind) {
  static const char* const files[] = {"xml/MessageBox_Error.xml", "xml/MessageBox_Confirm.xml",
                                      "xml/MessageBox_Information.xml", "xml/MessageBox_Warning.xml",
                                      "xml/MessageBox_Question.xml"};
  return files[KnownKind(kind)];
}

QString MessageBoxTitleKey(int kind) {
  // Entries follow the kind order, so Warning takes MSG0405 and Question MSG0404.
  static const char* const keys[] = {"MSG0401", "MSG0402", "MSG0403", "MSG0405", "MSG0404"};
  return keys[KnownKind(kind)];
}

CMessageBox::CMessageBox(QWidget* owner) : CWindowWnd(owner) {
  setObjectName("UIMessageBox");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

bool CMessageBox::Prepare(int kind, const QString& text) {
  if (!CreateFromSkin(MessageBoxSkinFile(kind))) return false;
  setObjectName("UIMessageBox");
  const QString title = GetLanguageManager().Message(MessageBoxTitleKey(kind));
  if (auto* label = FindControl<QLabel>("title")) SetSkinText(label, title);
  if (auto* label = FindControl<QLabel>("message")) SetSkinText(label, text);
  setWindowTitle(title);
  // Applied after the labels are filled, so "title" or "message" keys in the section would replace
  // those texts.
  ApplyLanguageSection(this, "MessageBox");
  setMinimumSize(400, 160);
  // Resized after all texts are set, never below the 400 by 160 minimum.
  adjustSize();
  if (auto* ok = FindControl<QPushButton>("okbtn")) ok->setDefault(true);
  return true;
}

void CMessageBox::OnEscape() {
  auto* cancel = FindControl<QPushButton>("cancelbtn");
  Close(cancel && !cancel->isHidden() ? kResultCancel : kResultOk);
}

void CMessageBox::OnReturn() {
  // The first visible default button among OK and Cancel is clicked, which takes the same path as
  // a mouse click.
  for (const char* name : {"okbtn", "cancelbtn"})
    if (auto* button = FindControl<QPushButton>(name); button && button->isDefault() && !button->isHidden()) {
      button->click();
      return;
    }
}

int CMessageBox::ShowMessageBox(int kind, const QString& text) {
  // A skin that fails to load yields kResultOk without showing anything.
  if (!Prepare(kind, text)) return kResultOk;
  return ShowCentred();
}

int CMessageBox::ShowCentred() {
  // Centres on the owner's top-level frame when it is visible, otherwise on the primary screen's
  // free area.
  const QRect area = parentWidget() && parentWidget()->isVisible()
                         ? parentWidget()->window()->frameGeometry()
                         : QGuiApplication::primaryScreen()->availableGeometry();
  move(area.center() - rect().center());
  return ShowModal();
}

void CMessageBox::Notify(TNotifyUI& msg) {
  if (msg.type != "click" || !msg.sender) return;
  const QString name = msg.sender->objectName();
  if (name == "okbtn") Close(kResultOk);
  else if (name == "cancelbtn" || name == "closebtn") Close(kResultCancel);
}

int ShowMessageBox(int kind, QWidget* owner, const QString& text) {
  CMessageBox box(owner);
  return box.ShowMessageBox(kind, text);
}

bool ConfirmAction(QWidget* owner, const QString& text, const QString& actionText,
                   const QString& safeText) {
  CMessageBox box(owner);
  // A missing skin or button gives false, which is the safe answer.
  if (!box.Prepare(kMessageQuestion, text)) return false;
  auto* action = box.FindControl<QPushButton>("okbtn");
  auto* safe = box.FindControl<QPushButton>("cancelbtn");
  if (!action || !safe) return false;
  action->setText(actionText);
  safe->setText(safeText);
  action->setDefault(false);
  // Both flags are cleared so that neither Qt nor OnReturn treats the action button as the Return
  // target.
  action->setAutoDefault(false);
  safe->setDefault(true);
  box.adjustSize();
  // Only the OK button yields kResultOk, so Cancel, the close button and Escape all give false.
  return box.ShowCentred() == kResultOk;
}

}  // namespace pellmoor::ui
