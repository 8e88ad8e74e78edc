/*
 * Builds a modal pop-up from a skin file and applies its language section when the window
 * initialises. The cancel button and the title bar's close button both lead to OnCloseButton.
 * AskToStop asks the user whether to stop a worker and, on yes, waits for that worker to end.
 */
#include "app/popup_wnd.h"

#include <QCloseEvent>
#include <QScreen>

#include "ui/language_manager.h"
#include "ui/message_box.h"

namespace pellmoor::app {

CPopUpWnd::CPopUpWnd(QWidget* owner) : ui::CWindowWnd(owner) {
  // Only a title and a close button: the window has no minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
}

bool CPopUpWnd::Create(const QString& skinFile, const QString& languageSection, int width, int height) {
  if (!CreateFromSkin(skinFile)) return false;
  languageSection_ = languageSection;
  resize(width, height);
  // Centres on the owner's frame, else on the screen's free area. With an owner frame of 800 x 500
  // at (100, 100), the centre is (499, 349); a 400 x 200 window then moves to (300, 250).
  const QRect area = parentWidget() ? parentWidget()->frameGeometry()
                                    : (screen() ? screen()->availableGeometry() : QRect(0, 0, width, height));
  move(area.center() - rect().center());
  return true;
}

void CPopUpWnd::Notify(ui::TNotifyUI& msg) {
  if (msg.type == "windowinit") {
    // The language texts go in before OnWindowInit, so a subclass sees them and may replace them.
    ui::ApplyLanguageSection(this, languageSection_);
    OnWindowInit();
  } else if (msg.type == "click") {
    OnClick(msg.sender);
  }
}

void CPopUpWnd::OnClick(QWidget* sender) {
  // The skins name it either way.
  if (sender && (sender->objectName() == QLatin1String("cancelbtn") ||
                 sender->objectName() == QLatin1String("CancelBtn")))
    OnCloseButton();
}

void CPopUpWnd::closeEvent(QCloseEvent* event) {
  // Only the window itself decides when it goes; the close button asks.
  event->ignore();
  OnCloseButton();
}

bool CPopUpWnd::AskToStop(Worker& worker, const char* questionKey, const char* stopKey,
                          const char* keepKey) {
  // A finished worker needs no question and counts as stopped.
  if (worker.gate().Finished()) return true;
  const bool stop = worker.gate().AskCancel(
      [&] { return ui::ConfirmAction(this, Msg(questionKey), Msg(stopKey), Msg(keepKey)); });
  // Returning only after the wait means the worker has ended before the caller goes on.
  if (stop) WaitForWorker(worker.gate());
  return stop;
}

}  // namespace pellmoor::app
