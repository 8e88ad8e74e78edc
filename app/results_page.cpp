#include "app/results_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "app/popup_wnd.h"
#include "app/workflow/size_text.h"
#include "engine/text_format.h"
#include "ui/language_manager.h"
#include "ui/skin_text.h"

namespace pellmoor::app {

CResultsPage::CResultsPage(const Controls& controls, QObject* parent)
    : QObject(parent),
      c_(controls),
      fileModel_(new FileListModel(this)),
      treeModel_(new TypeTreeModel(this)),
      folderModel_(new FolderTreeModel(this)) {
  fileModel_->SetIconFolder(QStringLiteral(":/skin/images/FileIcon"));
  fileModel_->SetFolderRows(folderModel_);
  folderModel_->SetIcons(ui::SkinIcon(QStringLiteral("drive.png")), ui::SkinIcon(QStringLiteral("FileIcon/folder.png")));
  c_.fileList->setModel(fileModel_);
  c_.typeTree->setModel(treeModel_);
  c_.fileList->setRootIsDecorated(false);
  c_.fileList->setUniformRowHeights(true);  // a million rows lay out without measuring each
  c_.fileList->setIconSize(QSize(16, 16));
  QHeaderView* header = c_.fileList->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSortIndicator(-1, Qt::AscendingOrder);
  // Every column can be dragged; the name takes what the window has beyond
  // the others (a stretched name column shrank to nothing beside fixed ones
  // in an 800-pixel window, so it never goes below its own width).
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionHidden(kColumnDetails, true);  // shown for results that tell details
  c_.fileList->viewport()->installEventFilter(this);
  c_.typeTree->setHeaderHidden(true);
  c_.typeTree->setUniformRowHeights(true);
  connect(fileModel_, &FileListModel::TicksChanged, this, [this] {
    treeModel_->RefreshTicks();
    folderModel_->RefreshTicks();
    OnTicksChanged();
  });
  connect(treeModel_, &TypeTreeModel::TicksChanged, this, [this] {
    folderModel_->RefreshTicks();
    fileModel_->RefreshTicks();
    OnTicksChanged();
  });
  connect(folderModel_, &FolderTreeModel::TicksChanged, this, [this] {
    treeModel_->RefreshTicks();
    fileModel_->RefreshTicks();
    OnTicksChanged();
  });
  // A double click on a folder row opens that folder.
  connect(c_.fileList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && fileModel_->IsFolderRow(index.row()))
      OpenFolder(fileModel_->ResultIndexAt(index.row()) & ~kFolderRowBit);
  });
  for (auto [button, view] : {std::pair{c_.byType, View::kByType}, std::pair{c_.byFolder, View::kByFolder}}) {
    if (!button) continue;
    button->setCheckable(true);
    button->setAutoExclusive(true);
    connect(button, &QAbstractButton::toggled, this, [this, view](bool on) {
      if (on) ShowView(view);
    });
  }
  WriteViewSwitch();
  if (c_.pagination) c_.pagination->hide();
  if (c_.note) c_.note->hide();
  WriteSummary();
}

void CResultsPage::Clear() {
  treeModel_->Reset();
  ShowBusy(false);
  ++buildGeneration_;
  folderModel_->Reset();
  shownGroup_ = QPersistentModelIndex();
  shownFolder_ = FolderIndex::kNone;
  pathOf_ = nullptr;
  fileModel_->SetResults(nullptr, nullptr);
  if (c_.fileList) c_.fileList->header()->setSectionHidden(kColumnDetails, true);
  results_.clear();
  groups_.clear();
  checked_.Reset(0);
  shown_.clear();
  otherDropped_ = false;
  scanNote_.clear();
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
  pathOf_ = pathOf;
  fileModel_->SetPathSource(std::move(pathOf));
  treeModel_->Build(&groups_, &results_, &checked_);
  // Only carved files tell their details: a list without any keeps its room.
  c_.fileList->header()->setSectionHidden(kColumnDetails, !AnyFileDetails(results_));
  if (view_ == View::kByFolder) {
    ShowRows({});
    BuildFolders();
  } else {
    ShowFirstGroup();
  }
  ApplyTexts();
}

void CResultsPage::ShowFirstGroup() {
  c_.typeTree->expandAll();
  const QModelIndex first = treeModel_->index(0, 0, treeModel_->index(0, 0));
  if (!first.isValid()) return;
  c_.typeTree->setCurrentIndex(first);
  ShowGroupAt(first);
}

// The folder of every entry is asked for once, on the first look at the
// folder view. The engines answer about a million paths a second, so a big
// scan is read in slices between which the window goes on working; the
// engines stay on this thread.
void CResultsPage::BuildFolders() {
  if (folderModel_->built() || folderModel_->building() || results_.empty()) return;
  folderModel_->BeginBuild(&results_, &checked_, pathOf_, rootNameOf_);
  ShowBusy(true);
  ContinueFolders(buildGeneration_);
}

namespace {
constexpr int kBusyRetryMs = 100;
}  // namespace

void CResultsPage::ContinueFolders(uint64_t generation) {
  if (generation != buildGeneration_ || !folderModel_->building()) return;  // cleared meanwhile
  // A progress window's worker may be using the engines: wait until it has gone.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != c_.typeTree->window()) {
    QTimer::singleShot(kBusyRetryMs, this, [this, generation] { ContinueFolders(generation); });
    return;
  }
  constexpr std::size_t kEntriesPerStep = 4096;
  constexpr qint64 kSliceMs = 40;
  QElapsedTimer slice;
  slice.start();
  while (!folderModel_->ContinueBuild(kEntriesPerStep)) {
    if (slice.elapsed() >= kSliceMs) {
      QTimer::singleShot(0, this, [this, generation] { ContinueFolders(generation); });
      return;
    }
  }
  ShowBusy(false);
  // Paths now come from the index, not the engines again.
  fileModel_->SetPathSource([this](const FileEntryRecord& record) {
    const uint32_t folder = folderModel_->folders().FolderOfEntry(static_cast<uint32_t>(&record - results_.data()));
    return folder == FolderIndex::kNone ? QString() : folderModel_->folders().folder(folder).path;
  });
  if (view_ == View::kByFolder) ShowBuiltFolders();
}

// Over the tree and the list only: the rest of the window works meanwhile.
void CResultsPage::ShowBusy(bool busy) {
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(c_.typeTree), static_cast<QAbstractItemView*>(c_.fileList)}) {
    if (busy) view->viewport()->setCursor(Qt::BusyCursor);
    else view->viewport()->unsetCursor();
  }
}

void CResultsPage::ShowBuiltFolders() {
  const FolderIndex& folders = folderModel_->folders();
  for (const uint32_t root : folders.roots()) c_.typeTree->expand(folderModel_->IndexOfFolder(root));
  uint32_t folder = shownFolder_;
  if (folder == FolderIndex::kNone && !folders.roots().empty()) folder = folders.roots().front();
  OpenFolder(folder);
}

void CResultsPage::UseTreeModel(QAbstractItemModel* model) {
  if (c_.typeTree->model() == model) return;
  c_.typeTree->setModel(model);
  if (c_.treeModelChanged) c_.treeModelChanged(c_.typeTree);
  else
    connect(c_.typeTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowGroupAt(current); });
}

void CResultsPage::ShowView(View view) {
  const bool changed = view != view_;
  view_ = view;
  WriteViewSwitch();
  if (view == View::kByFolder) {
    UseTreeModel(folderModel_);
    if (folderModel_->built()) {
      ShowBuiltFolders();
    } else {
      ShowRows({});
      BuildFolders();  // shows the folders when they are read
    }
  } else {
    UseTreeModel(treeModel_);
    if (!changed) return;
    if (shownGroup_.isValid()) {
      c_.typeTree->expandAll();
      c_.typeTree->setCurrentIndex(shownGroup_);
      ShowGroupAt(shownGroup_);
    } else {
      ShowFirstGroup();
    }
  }
}

void CResultsPage::WriteViewSwitch() {
  for (auto [button, view] : {std::pair{c_.byType, View::kByType}, std::pair{c_.byFolder, View::kByFolder}}) {
    if (!button) continue;
    QSignalBlocker quiet(button);
    button->setChecked(view == view_);
  }
}

void CResultsPage::OpenFolder(uint32_t folder) {
  if (view_ != View::kByFolder || !folderModel_->built() || folder >= folderModel_->folders().folderCount()) {
    ShowRows({});
    return;
  }
  const QModelIndex index = folderModel_->IndexOfFolder(folder);
  if (index.parent().isValid()) c_.typeTree->expand(index.parent());
  if (c_.typeTree->currentIndex() == index) ShowGroupAt(index);
  else c_.typeTree->setCurrentIndex(index);  // "itemselect" shows it
  c_.typeTree->scrollTo(index);
}

void CResultsPage::SetTypeRules(TypeTreeRules rules) {
  auto shared = std::make_shared<const TypeTreeRules>(std::move(rules));
  treeModel_->SetCategoryRule([shared](const std::string& group) { return shared->CategoryOf(group); });
  treeModel_->SetCaptionRule([this, shared](const std::string& group, FileCategory, std::size_t count) {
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
  fileModel_->SetConditionTexts(Msg("MSG0823").split(QLatin1Char('|')));
  FitColumns();
  WriteNote();
  WriteSummary();
}

// Each column is as wide as its caption or its widest likely text in the
// current language, whichever is wider, so "Geändert" is never cut and the
// name column keeps the rest of the list's width.
void CResultsPage::FitColumns() {
  QHeaderView* header = c_.fileList->header();
  const QFontMetrics listFont(c_.fileList->font());
  const QFontMetrics headerFont(header->font());
  constexpr int kCellPadding = 16;
  constexpr int kCaptionPadding = 28;  // room for the sort arrow beside the caption
  auto widest = [&](const QStringList& samples) {
    int width = 0;
    for (const QString& sample : samples) width = std::max(width, listFont.horizontalAdvance(sample));
    return width + kCellPadding;
  };
  const QString date = QStringLiteral("2026-12-31 23:59:59");
  // Sized for the usual states; the rare "name and content differ" may be cut
  // and shows whole in its tooltip.
  const QStringList conditions = Msg("MSG0823").split(QLatin1Char('|')).mid(0, 3);
  const std::pair<int, int> contentWidths[] = {
      {kColumnPath, widest({QStringLiteral("DCIM/100CANON")})},
      {kColumnSize, widest({LocalSizeText(999'990'000), LocalSizeText(99'990'000'000)})},
      {kColumnType, widest({QStringLiteral("folder"), QStringLiteral("jpeg")})},
      {kColumnModified, widest({date})},
      {kColumnCreated, widest({date})},
      {kColumnCondition, widest(conditions)},
      {kColumnDetails, widest({date})},
  };
  for (auto [column, content] : contentWidths) {
    const QString caption = fileModel_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    header->resizeSection(column, std::max(content, headerFont.horizontalAdvance(caption) + kCaptionPadding));
  }
  pathWidth_ = header->sectionSize(kColumnPath);
  detailsWidth_ = header->sectionSize(kColumnDetails);
  FitNameColumn();
}

bool CResultsPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && c_.fileList && watched == c_.fileList->viewport()) FitNameColumn();
  return QObject::eventFilter(watched, event);
}

// The name takes what the window has beyond the other columns; where that is
// too little, the path and the details (when shown) give up width first, then
// they share what is left with the name. A cut text shows whole in its tooltip.
void CResultsPage::FitNameColumn() {
  QHeaderView* header = c_.fileList->header();
  const bool details = !header->isSectionHidden(kColumnDetails);
  int fixed = 0;
  for (int column = 0; column < kFileListColumns; ++column)
    if (column != kColumnName && column != kColumnPath && column != kColumnDetails && !header->isSectionHidden(column))
      fixed += header->sectionSize(column);
  // A camera's file name ("IMG_0000.JPG") stays whole beside its tick box and icon; the path
  // and the details give up width before it.
  const int kNameMinimum = QFontMetrics(c_.fileList->font()).horizontalAdvance(QStringLiteral("IMG_0000.JPG")) + 64;
  constexpr int kPathMinimum = 48;
  constexpr int kDetailsMinimum = 56;
  const int room = c_.fileList->viewport()->width() - fixed;
  int path = pathWidth_;
  int detailsWidth = details ? detailsWidth_ : 0;
  if (room - path - detailsWidth < kNameMinimum * 3 / 2) {
    const int shares = details ? 4 : 3;
    path = std::max(kPathMinimum, room / shares);
    if (details) detailsWidth = std::max(kDetailsMinimum, room / shares);
    const int spare = room - path - detailsWidth - kNameMinimum;
    if (spare < 0) {  // still too tight: the path and the details shrink to their least
      path = std::max(kPathMinimum, path + spare / (details ? 2 : 1));
      if (details) detailsWidth = std::max(kDetailsMinimum, detailsWidth + spare / 2);
    }
  }
  header->resizeSection(kColumnPath, path);
  if (details) header->resizeSection(kColumnDetails, detailsWidth);
  header->resizeSection(kColumnName, std::max(kNameMinimum, room - path - detailsWidth));
}

void CResultsPage::SetScanNote(QString note) {
  scanNote_ = std::move(note);
  WriteNote();
}

void CResultsPage::WriteNote() {
  if (!c_.note) return;
  uint64_t bytes = 0;
  for (const FileEntryRecord& entry : results_) bytes += entry.size;
  QStringList lines;
  lines << Msg(results_.size() == 1 ? "MSG0821" : "MSG0818")
               .arg(results_.size())
               .arg(LocalSizeText(bytes));
  if (!scanNote_.isEmpty()) lines << scanNote_;
  if (otherDropped_) lines << Msg("MSG0813");
  ui::SetSkinText(c_.note, lines.join(QLatin1Char('\n')));
  c_.note->setVisible(true);
}

void CResultsPage::ShowGroupAt(const QModelIndex& index) {
  if (!index.isValid()) return;
  if (index.model() == folderModel_) {
    shownFolder_ = folderModel_->FolderAt(index);
    ShowRows(folderModel_->ChildRows(shownFolder_));
    return;
  }
  if (index.model() != treeModel_) return;
  shownGroup_ = index;
  if (const std::vector<uint32_t>* members = treeModel_->GroupAt(index)) {
    shown_ = *members;
  } else {
    // A category shows every group below it.
    shown_.clear();
    for (int row = 0; row < treeModel_->rowCount(index); ++row)
      if (const auto* group = treeModel_->GroupAt(treeModel_->index(row, 0, index)))
        shown_.insert(shown_.end(), group->begin(), group->end());
  }
  ShowRows(shown_);
}

// Every row of the current list is filled at once; the page bar has nothing to page.
void CResultsPage::ShowRows(std::vector<uint32_t> rows) {
  shown_ = std::move(rows);
  fileModel_->ShowEntries(shown_);
  if (sortColumn_ >= 0) fileModel_->sort(sortColumn_, sortOrder_);
  if (c_.pagination) c_.pagination->hide();
  SyncTickAll();
}

void CResultsPage::RefillPage(int /*page*/) { ShowRows(shown_); }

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
  // One file reads "1 file", not "1 files".
  c_.summary->setText(any ? Msg(checked_.count() == 1 ? "MSG0815" : "MSG0804")
                                .arg(LocalSizeText(checked_.bytes()))
                                .arg(checked_.count())
                          : Msg("MSG0803"));
}

}  // namespace pellmoor::app
