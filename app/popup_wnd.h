#pragma once
// The base of the progress windows: a small modal window owned by the main
// window, built from its skin file, with its texts from its language section.
// A window with a worker asks before it stops it (the cancel protocol): the
// question is shown while the worker's gate is held, so the work pauses at
// its next progress report until the user has answered.

#include <QString>

#include "app/language_text.h"
#include "app/workflow/worker.h"
#include "ui/window.h"

class QCloseEvent;

namespace pellmoor::app {

class CPopUpWnd : public ui::CWindowWnd {
  Q_OBJECT

 public:
  explicit CPopUpWnd(QWidget* owner);

  // Loads the skin, sizes the window and centres it on its owner.
  bool Create(const QString& skinFile, const QString& languageSection, int width, int height);

 protected:
  void Notify(ui::TNotifyUI& msg) override;
  virtual void OnWindowInit() {}
  // By default only the cancel button is answered: as the close button.
  virtual void OnClick(QWidget* sender);
  // The title bar's close button: by default as Escape.
  virtual void OnCloseButton() { OnEscape(); }
  void OnEscape() override { Close(ui::kResultCancel); }
  void closeEvent(QCloseEvent* event) override;

  // The cancel protocol: asks the question with the gate held; on yes waits
  // for the worker to end (it stops at its next report). True when stopped.
  // The buttons say what they do; keeping on is the default.
  bool AskToStop(Worker& worker, const char* questionKey, const char* stopKey, const char* keepKey);

 private:
  QString languageSection_;
};

}  // namespace pellmoor::app
