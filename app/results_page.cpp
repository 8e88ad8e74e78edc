#include "app/results_page.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <memory>

#include "app/popup_wnd.h"
#include "engine/text_format.h"
#include "ui/language_manager.h"
#include "ui/skin_text.h"

namespace pellmoor::app {

CResultsPage::CResultsPage(const Controls& controls, QObject* parent)
    : QObject(parent), c_(controls), fileModel_(new FileListModel(this)), treeModel_(new TypeTreeModel(this)) {
  fileModel_->SetIconFolder(QStringLiteral(":/skin/images/FileIcon"));
  c_.fileList->setModel(fileModel_);
  c_.typeTree->setModel(treeModel_);
  c_.fileList->setRootIsDecorated(false);
  c_.fileList->setUniformRowHeights(true);  // a million rows lay out without measuring each
  c_.fileList->setIconSize(QSize(16, 16));
  QHeaderView* header = c_.fileList->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // The name gets a fixed share that the user can drag: a stretched name
  // column shrank to nothing beside the fixed ones in an 800-pixel window.
  header->setStretchLastSection(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->resizeSection(kColumnName, 180);
  header->resizeSection(kColumnPath, 120);
  header->resizeSection(kColumnSize, 80);
  header->resizeSection(kColumnType, 56);
  header->resizeSection(kColumnModified, 128);
  header->resizeSection(kColumnCreated, 128);
  c_.typeTree->setHeaderHidden(true);
  c_.typeTree->setUniformRowHeights(true);
  connect(fileModel_, &FileListModel::TicksChanged, this, [this] {
    treeModel_->RefreshTicks();
    OnTicksChanged();
  });
  connect(treeModel_, &TypeTreeModel::TicksChanged, this, [this] {
    fileModel_->RefreshTicks();
    OnTicksChanged();
  });
  if (c_.note) c_.note->hide();
  WriteSummary();
}

void CResultsPage::Clear() {
  treeModel_->Reset();
  fileModel_->SetResults(nullptr, nullptr);
  results_.clear();
  groups_.clear();
  checked_.Reset(0);
  shown_.clear();
  otherDropped_ = false;
  if (c_.note) c_.note->hide();
  SyncTickAll();
  WriteSummary();
}

void CResultsPage::SetResults(std::vector<FileEntryRecord> results, bool otherDropped,
                              std::function<QString(const FileEntryRecord&)> pathOf) {
  Clear();
  results_ = std::move(results);
  otherDropped_ = otherDropped;
  groups_ = GroupByExtension(results_);
  checked_.Reset(results_.size());
  fileModel_->SetResults(&results_, &checked_);
  fileModel_->SetPathSource(std::move(pathOf));
  treeModel_->Build(&groups_, &results_, &checked_);
  c_.typeTree->expandAll();
  // The first group is shown at once.
  const QModelIndex first = treeModel_->index(0, 0, treeModel_->index(0, 0));
  if (first.isValid()) {
    c_.typeTree->setCurrentIndex(first);
    ShowGroupAt(first);
  }
  ApplyTexts();
}

void CResultsPage::SetTypeRules(TypeTreeRules rules) {
  auto shared = std::make_shared<const TypeTreeRules>(std::move(rules));
  treeModel_->SetCategoryRule([shared](const std::string& group) { return shared->CategoryOf(group); });
  treeModel_->SetCaptionRule([this, shared](const std::string& group, TypeCategory, std::size_t count) {
    return QString::fromStdString(shared->CaptionOf(group, count, &groups_, Msg("MSG0814").toStdString()));
  });
}

void CResultsPage::ApplyTexts() {
  QStringList captions;
  for (const char* key : {"MSG0807", "MSG0808", "MSG0809", "MSG0810", "MSG0811", "MSG0812"}) captions << Msg(key);
  treeModel_->SetCategoryCaptions(captions);
  const QString headers =
      ui::CLanguageManager::GetText(ui::GetLanguageManager().GetSection(QStringLiteral("MainWnd")), QStringLiteral("FileList"));
  if (!headers.isEmpty()) fileModel_->SetHeaderTexts(headers.split(QLatin1Char('|')));
  if (c_.note) {
    ui::SetSkinText(c_.note, Msg("MSG0813"));
    c_.note->setVisible(otherDropped_);
  }
  WriteSummary();
}

void CResultsPage::ShowGroupAt(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (const std::vector<uint32_t>* members = treeModel_->GroupAt(index)) {
    shown_ = *members;
  } else {
    // A category shows every group below it.
    shown_.clear();
    for (int row = 0; row < treeModel_->rowCount(index); ++row)
      if (const auto* group = treeModel_->GroupAt(treeModel_->index(row, 0, index)))
        shown_.insert(shown_.end(), group->begin(), group->end());
  }
  fileModel_->ShowEntries(shown_);
  if (sortColumn_ >= 0) fileModel_->sort(sortColumn_, sortOrder_);
  SyncTickAll();
}

void CResultsPage::SortByColumn(int column) {
  if (column < 0 || column >= kFileListColumns) return;
  sortOrder_ = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortColumn_ = column;
  c_.fileList->header()->setSortIndicator(column, sortOrder_);
  fileModel_->sort(column, sortOrder_);
}

void CResultsPage::TickAllRows(bool tick) { fileModel_->SetAllTicked(tick); }

std::vector<const FileEntryRecord*> CResultsPage::TickedInOrder() const {
  std::vector<const FileEntryRecord*> entries;
  for (const uint32_t index : checked_.InKeyOrder(results_)) entries.push_back(&results_[index]);
  return entries;
}

void CResultsPage::OnTicksChanged() {
  SyncTickAll();
  WriteSummary();
}

void CResultsPage::SyncTickAll() {
  if (!c_.tickAll) return;
  QSignalBlocker quiet(c_.tickAll);
  c_.tickAll->setChecked(fileModel_->AllTicked());
  c_.tickAll->setEnabled(fileModel_->rowCount() > 0);
}

void CResultsPage::WriteSummary() {
  const bool any = checked_.count() > 0;
  if (c_.recoverButton) c_.recoverButton->setEnabled(any);
  if (!c_.summary) return;
  c_.summary->setText(any ? Msg("MSG0804")
                                .arg(QString::fromStdU16String(FormatSize(static_cast<int64_t>(checked_.bytes()))))
                                .arg(checked_.count())
                          : Msg("MSG0803"));
}

}  // namespace pellmoor::app
