#pragma once
// The program's modal message box, in five kinds. Each kind has its skin file
// and its title text; OK gives 1, Cancel or the close button 2. Return takes
// the default button; Escape cancels where there is a Cancel, else is OK.

#include <QString>

#include "ui/window.h"

namespace pellmoor::ui {

enum MessageBoxKind : int {
  kMessageError = 0,
  kMessageConfirm = 1,
  kMessageInformation = 2,
  kMessageWarning = 3,
  kMessageQuestion = 4,
};

// Skin file and title key (section "Messages") of a kind; 5 and above count as Error.
QString MessageBoxSkinFile(int kind);
QString MessageBoxTitleKey(int kind);

class CMessageBox : public CWindowWnd {
  Q_OBJECT

 public:
  explicit CMessageBox(QWidget* owner = nullptr);

  // Builds the box (skin, title, text, language section "MessageBox") without showing it.
  bool Prepare(int kind, const QString& text);
  // Prepare, centre on the owner (or the screen) and run modally.
  int ShowMessageBox(int kind, const QString& text);
  // Centres a prepared box on its owner's window (or the screen) and runs it.
  int ShowCentred();

 protected:
  void Notify(TNotifyUI& msg) override;
  void OnEscape() override;
  void OnReturn() override;
};

// One-line use: CMessageBox box(owner); return box.ShowMessageBox(kind, text).
int ShowMessageBox(int kind, QWidget* owner, const QString& text);

// A question whose two buttons say what they do. The safe answer is the
// default: Return, Escape and the close button give it. True when the
// action was chosen.
bool ConfirmAction(QWidget* owner, const QString& text, const QString& actionText,
                   const QString& safeText);

}  // namespace pellmoor::ui
