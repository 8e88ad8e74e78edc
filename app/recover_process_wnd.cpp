/*
 * Drives a RecoverWorker for the ticked entries and shows its progress: the counts, the current
 * file and a detail list of the written files. ProgressPosted and FilesPosted make the window pull
 * the latest counts and files through TakeCounts and TakeFiles. RecoveryFinished takes the last of
 * both, writes the outcome and swaps Cancel for Finish. Failed rows are counted in failedRows_,
 * and the first one's error text feeds the outcome line. Closing before the end asks through
 * AskToStop.
 */
#include "app/recover_process_wnd.h"

#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QUrl>

#include "app/progress_texts.h"
#include "platform/os_error.h"
#include "ui/language_manager.h"

namespace pellmoor::app {

namespace {
constexpr int kDetailGrowWidth = 150;
constexpr int kDetailGrowHeight = 300;
const QColor kFailedColour(0xFF, 0x00, 0x00);
}  // namespace

CRecoverProcessWnd::CRecoverProcessWnd(QWidget* owner, std::vector<const FileEntryRecord*> entries,
                                       std::vector<ScanTarget*> targets, QString outputFolder,
                                       RecoveryLayout layout)
    : CPopUpWnd(owner), entries_(std::move(entries)), targets_(std::move(targets)),
      outputFolder_(std::move(outputFolder)), layout_(layout) {}

CRecoverProcessWnd::~CRecoverProcessWnd() = default;

bool CRecoverProcessWnd::Create() {
  if (!CPopUpWnd::Create("xml/RecoverProcessWnd.xml", "RecoverProcessWnd", 500, 250)) return false;
  setMinimumSize(500, 250);
  setSizeGripEnabled(true);
  // ToggleDetails returns to this size when it hides the list, whatever the user resized
  // meanwhile.
  initialSize_ = size();
  current_ = FindControl<QLabel>("current");
  recovered_ = FindControl<QLabel>("recovered");
  percent_ = FindControl<QLabel>("percent");
  progress_ = FindControl<QProgressBar>("progress");
  finishButton_ = FindControl<QPushButton>("FinishBtn");
  cancelButton_ = FindControl<QPushButton>("CancelBtn");
  details_ = FindControl<QTreeWidget>("DetailList");
  // The path column takes the spare width, and the result column fits its text.
  details_->header()->setStretchLastSection(false);
  details_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  details_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  details_->setTextElideMode(Qt::ElideMiddle);
  // The list stays hidden until the details are asked for, and Finish until the work ends.
  details_->hide();
  finishButton_->hide();
  return true;
}

void CRecoverProcessWnd::OnWindowInit() {
  percent_->setText(PercentText("MSG1101", 0));
  // The arguments are processed, total, succeeded and failed; only the total is known at the
  // start.
  recovered_->setText(Msg("MSG1102").arg(0).arg(entries_.size()).arg(0).arg(0));
  worker_ = std::make_unique<RecoverWorker>(entries_, targets_, outputFolder_.toStdString(), layout_);
  connect(worker_.get(), &RecoverWorker::ProgressPosted, this, &CRecoverProcessWnd::ShowCounts);
  connect(worker_.get(), &RecoverWorker::FilesPosted, this, &CRecoverProcessWnd::AddDetailRows);
  // Rows and counts posted just before the end are taken once more, so the final state is what
  // shows.
  connect(worker_.get(), &RecoverWorker::RecoveryFinished, this, [this] {
    finished_ = true;
    AddDetailRows();
    ShowCounts();
    ShowOutcome();
    finishButton_->show();
    cancelButton_->hide();
    finishButton_->setFocus();
  });
  worker_->Start();
}

void CRecoverProcessWnd::ShowCounts() {
  const RecoveryCounts counts = worker_->TakeCounts();
  lastCounts_ = counts;
  // The worker's total and the number of entries handed over can differ, so the larger one is
  // used.
  const uint32_t total = std::max<uint32_t>(counts.total, static_cast<uint32_t>(entries_.size()));
  if (!counts.current.isEmpty()) current_->setText(counts.current);
  // The bar follows the files, the percent the file being written.
  progress_->setValue(total ? static_cast<int>(uint64_t{counts.processed} * 100 / total) : 100);
  // Once finished, the percent reads 100 whatever the last file reported.
  percent_->setText(PercentText("MSG1101", finished_ ? 100 : counts.percent));
  recovered_->setText(
      Msg("MSG1102").arg(counts.processed).arg(total).arg(counts.processed - counts.failed).arg(counts.failed));
}

// The title says first whether the files were saved; the line below where
// they are, or how many failed and why, so nobody has to open the details.
void CRecoverProcessWnd::ShowOutcome() {
  const RecoveryCounts& counts = lastCounts_;
  const uint32_t total = std::max<uint32_t>(counts.total, static_cast<uint32_t>(entries_.size()));
  // The larger of the worker's failure count and the red rows seen is used.
  const uint32_t failed = std::max(counts.failed, failedRows_);
  // The title is picked by outcome: none failed, every file failed, or some failed. For example, 2
  // of 5 failed picks MSG1107.
  const char* title = failed == 0 ? "MSG1105" : failed >= total ? "MSG1108" : "MSG1107";
  if (auto* label = FindControl<QLabel>("title")) label->setText(Msg(title));
  QString where = Msg("MSG1106").arg(QDir::toNativeSeparators(outputFolder_));
  if (failed > 0) {
    // When every file failed, only the reason is shown; otherwise the reason follows the folder
    // line.
    const QString why = Msg("MSG1109").arg(failed).arg(total).arg(firstFailure_);
    where = failed >= total ? why : where + "\n" + why;
    current_->setStyleSheet(QStringLiteral("color: #b00020;"));
  }
  current_->setText(where);
  // The tooltip names the output folder even when the line shows only the failure.
  current_->setToolTip(outputFolder_);
}

void CRecoverProcessWnd::AddDetailRows() {
  const QString success = Msg("MSG1104");
  for (const RecoveredFile& file : worker_->TakeFiles()) {
    // Below the output folder, which the window names: the rows stay short.
    const QString shown = file.path.startsWith(outputFolder_ + '/') ? file.path.mid(outputFolder_.size() + 1) : file.path;
    auto* row = new QTreeWidgetItem({shown, file.status == kErrorSuccess
                                                    ? success
                                                    : ui::GetLanguageManager().SystemErrorText(file.status)});
    row->setTextAlignment(1, Qt::AlignCenter);
    row->setToolTip(0, file.path);
    if (file.status == kErrorSuccess) {
      details_->addTopLevelItem(row);
    } else {
      // Every failure is counted, but only the first one's text is kept for the outcome line.
      if (failedRows_++ == 0) firstFailure_ = ui::GetLanguageManager().SystemErrorText(file.status);
      row->setForeground(0, kFailedColour);
      row->setForeground(1, kFailedColour);
      // Failures go to the top, the latest first, above all successes.
      details_->insertTopLevelItem(0, row);
    }
  }
}

void CRecoverProcessWnd::ToggleDetails() {
  const QPoint topLeft = pos();
  if (!expanded_) {
    resize(width() + kDetailGrowWidth, height() + kDetailGrowHeight);
    details_->show();
  } else {
    details_->hide();
    resize(initialSize_);
  }
  expanded_ = !expanded_;
  move(topLeft);
  // The window is then centred on its owner's frame, or on the screen's available area when it has
  // no owner.
  const QRect area = parentWidget() ? parentWidget()->frameGeometry() : screen()->availableGeometry();
  move(area.center() - rect().center());
}

void CRecoverProcessWnd::OnClick(QWidget* sender) {
  if (!sender) return;
  const QString name = sender->objectName();
  if (name == QLatin1String("OpenBtn")) QDesktopServices::openUrl(QUrl::fromLocalFile(outputFolder_));
  else if (name == QLatin1String("FinishBtn")) Close(ui::kResultOk);
  else if (name == QLatin1String("CancelBtn")) OnCloseButton();
  else if (name == QLatin1String("DetailBtn")) ToggleDetails();
}

void CRecoverProcessWnd::OnCloseButton() {
  // After the work, or without a worker, closing needs no question and reports OK.
  if (finished_ || !worker_) {
    Close(ui::kResultOk);
    return;
  }
  // If the user declines to stop, the window and the work go on.
  if (AskToStop(*worker_, "MSG1103", "MSG1234", "MSG1235")) Close(ui::kResultCancel);
}

}  // namespace pellmoor::app
