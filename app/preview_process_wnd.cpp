#include "app/preview_process_wnd.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include "platform/os_error.h"
#include "preview/preview_players.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"

namespace pellmoor::app {

namespace {
QString Text(const char* key) { return ui::GetLanguageManager().Message(key); }
}  // namespace

CPreviewProcessWnd::CPreviewProcessWnd(QWidget* owner, CPreviewWnd* state, IFileRecoveryParse* engine,
                                       PreviewPlayers* players, const PreviewTools& tools)
    : ui::CWindowWnd(owner), state_(state), engine_(engine), players_(players), tools_(tools) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
}

CPreviewProcessWnd::~CPreviewProcessWnd() {
  if (worker_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      cancelRequested_ = true;
    }
    worker_.join();
  }
}

bool CPreviewProcessWnd::Create() {
  if (!CreateFromSkin("xml/PreviewProcessWnd.xml")) return false;
  resize(450, 250);
  if (parentWidget()) move(parentWidget()->frameGeometry().center() - rect().center());
  stage_ = FindControl<QLabel>("stage");
  percent_ = FindControl<QLabel>("percent");
  progress_ = FindControl<QProgressBar>("progress");
  return stage_ && percent_ && progress_;
}

void CPreviewProcessWnd::Notify(ui::TNotifyUI& msg) {
  if (msg.type == "windowinit") {
    ui::ApplyLanguageSection(this, "PreviewProcessWnd");
    setWindowTitle(ui::CLanguageManager::GetText(ui::GetLanguageManager().GetSection("PreviewProcessWnd"), "title"));
    const QString name = QString::fromUtf8(state_->record.name, qstrnlen(state_->record.name, kRecordNameBytes));
    if (auto* fileName = FindControl<QLabel>("FileName")) fileName->setText(name);
    stage_->setText(QStringLiteral("%1 %2").arg(Text("MSG0902"), name));
    ShowPercent(0);
    worker_ = std::thread([this] { Run(); });
  } else if (msg.type == "click" && msg.sender && msg.sender->objectName() == QLatin1String("CancelBtn")) {
    AskToStop();
  }
}

void CPreviewProcessWnd::closeEvent(QCloseEvent* event) {
  // The title bar's close button asks like the cancel button.
  event->ignore();
  AskToStop();
}

void CPreviewProcessWnd::Run() {
  CPreviewWnd& s = *state_;
  s.flags = PreviewFlagsOf(std::string_view(s.record.name, qstrnlen(s.record.name, kRecordNameBytes)));
  // One preview at a time: the players of the previous one go first.
  if (players_) players_->EndAll();
  uint32_t bytes = static_cast<uint32_t>(s.buffer.size());
  s.readStatus = engine_ ? engine_->ReadEntryData(&s.record, s.tempPath, s.buffer.data(), &bytes, &OnProgress, this)
                         : kErrorInvalidParameter;
  s.bytes = s.readStatus == kErrorSuccess ? std::min<uint32_t>(bytes, static_cast<uint32_t>(s.buffer.size())) : 0;
  // Converting here keeps the program answering while a converter runs.
  const std::string temp = s.TempPath();
  if (s.readStatus == kErrorSuccess && !temp.empty() && !s.flags.media && !OnProgress(this, 100, 0))
    s.content = PrepareFilePreview(temp, s.flags, tools_);
  finished_.store(true);
  PostToUi([this] { OnWorkerDone(); });
}

int CPreviewProcessWnd::OnProgress(void* context, int percent, int status) {
  (void)status;
  auto* self = static_cast<CPreviewProcessWnd*>(context);
  std::lock_guard<std::mutex> hold(self->lock_);
  if (self->cancelRequested_) return kStatusCancelled;
  // Only the newest percent matters; the UI thread is woken once per change.
  if (self->latestPercent_.exchange(percent) != percent)
    self->PostToUi([self] { self->ShowPercent(self->latestPercent_.load()); });
  return 0;
}

void CPreviewProcessWnd::ShowPercent(int percent) {
  percent = std::clamp(percent, 0, 100);
  percent_->setText(QStringLiteral("%1 %2%").arg(Text("MSG0901")).arg(percent));
  progress_->setValue(percent);
}

void CPreviewProcessWnd::AskToStop() {
  if (finished_.load() || asking_) return;
  asking_ = true;
  bool stop = false;
  {
    // The worker pauses at its next report while the question is open.
    std::lock_guard<std::mutex> hold(lock_);
    stop = ui::ShowMessageBox(ui::kMessageQuestion, this, Text("MSG0903")) == ui::kResultOk;
    if (stop) cancelRequested_ = true;
  }
  asking_ = false;
  if (doneWhileAsking_) OnWorkerDone();
  // Otherwise the worker stops at its next report and closes the window.
}

void CPreviewProcessWnd::OnWorkerDone() {
  if (asking_) {
    doneWhileAsking_ = true;
    return;
  }
  if (worker_.joinable()) worker_.join();
  bool cancelled;
  {
    std::lock_guard<std::mutex> hold(lock_);
    cancelled = cancelRequested_;
  }
  Close(cancelled || state_->readStatus == kStatusCancelled ? ui::kResultCancel : ui::kResultOk);
}

}  // namespace pellmoor::app
