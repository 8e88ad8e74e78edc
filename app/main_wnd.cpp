#include "app/main_wnd.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QTextBrowser>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <climits>
#include <set>

#include "app/about_text.h"
#include "app/create_image_process_wnd.h"
#include "app/disk_access.h"
#include "app/disk_nodes.h"
#include "app/file_type_filters.h"
#include "app/popup_wnd.h"
#include "app/preview_pane.h"
#include "app/recover_process_wnd.h"
#include "app/results_page.h"
#include "app/target_names.h"
#include "app/scan_process_wnd.h"
#include "app/search_process_wnd.h"
#include "app/workflow/disk_image_probe.h"
#include "app/workflow/image_checks.h"
#include "app/workflow/list_filter.h"
#include "app/workflow/recovery_folder_check.h"
#include "app/workflow/target_letter.h"
#include "app/workflow/size_text.h"
#include "engine/preview_file.h"
#include "platform/codepage.h"
#include "platform/mounts.h"
#include "engine/scan_history.h"
#include "engine/text_format.h"
#include "engine/scan_result_store.h"
#include "platform/codepage.h"
#include "platform/disk_table.h"
#include "platform/os_error.h"
#include "ui/device_monitor.h"
#include "ui/language_manager.h"
#include "ui/message_box.h"
#include "ui/skin_text.h"

namespace pellmoor::app {

namespace {

constexpr int kTargetRole = Qt::UserRole;
constexpr int kDiskKeyRole = Qt::UserRole + 1;
constexpr char kImageGroupName[] = "ImageFile";
// Where the user's recovery choices are kept in "config.ini".
constexpr char kRecoveryChoices[] = "Recovery";
constexpr char kKeepFoldersChoice[] = "KeepFolders";
constexpr char kOutputFolderChoice[] = "OutputFolder";

struct ModeButton {
  const char* name;
  const char* icon;
  const char* descriptionKey;
};
constexpr ModeButton kModeButtons[] = {
    {"BtnDeletedRecovery", "mode_deleted.png", "MSG0101"},
    {"BtnFormattedRecovery", "mode_formatted.png", "MSG0102"},
    {"BtnDeepRecovery", "mode_deep.png", "MSG0103"},
    {"BtnCreateImageMode", "mode_image.png", "MSG0104"},
};

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A disk is known by its device (or image file), not by its number, which
// changes when a disk with an earlier name arrives.
QString DiskKey(const VolumeInfo& v) {
  return v.attachedImage ? QString::fromStdString(v.devicePath)
                         : QString::fromStdString("/dev/" + v.diskName);
}

constexpr char kStyleSheet[] = R"(
QFrame#HeaderBar { border: none; border-bottom: 1px solid rgba(0, 0, 0, 45); }
QFrame#ToolBtn { border: none; border-top: 1px solid rgba(0, 0, 0, 30); }
QToolButton#BtnMenu::menu-indicator { image: none; width: 0px; }
#LblProductName { font-size: 13pt; font-weight: 600; }
#TxtStartTitle, #TxtDiskTitle, #TxtFileTypeTitle, #TxtResultTitle { font-size: 12pt; font-weight: 600; }
QToolButton[modeButton="true"] {
  border: 1px solid palette(mid); border-radius: 8px; background: palette(base);
  padding: 14px 8px 10px 8px;
}
QToolButton[modeButton="true"]:hover, QToolButton[modeButton="true"]:focus {
  border: 2px solid palette(highlight);
}
QToolButton[modeButton="true"]:pressed { background: palette(alternate-base); }
#TxtMainInfo {
  background: palette(base); border: 1px solid rgba(0, 0, 0, 35); border-radius: 8px; padding: 12px 14px;
}
)";

}  // namespace

CMainWnd::CMainWnd(const BlockDeviceSources& sources)
    : sources_(sources), nextImageNumber_(kFirstImageVolumeNumber) {}

CMainWnd::~CMainWnd() = default;

// Large enough that the results list shows every column beside the preview,
// but never more than most of the screen it opens on.
static QSize DefaultWindowSize() {
  QSize wanted(1280, 760);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableSize() * 0.92;
    wanted = wanted.boundedTo(room).expandedTo(QSize(800, 500));
  }
  return wanted;
}

bool CMainWnd::Create() {
  if (!CreateFromSkin("xml/skin.xml")) return false;
  setObjectName("FileRecoveryWnd");
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Free Pellmoor");
  setWindowIcon(ui::SkinIcon("pellmoor.png"));
  setStyleSheet(kStyleSheet);
  setMinimumSize(640, 400);
  resize(DefaultWindowSize());

  diskList_ = FindControl<QTreeWidget>("DiskList");
  partitionListBar_ = FindControl("PartitionListBar");
  if (auto* logo = FindControl<QLabel>("LblLogo")) {
    const int side = logo->fontMetrics().height() + 10;
    logo->setPixmap(ui::SkinIcon("pellmoor.png").pixmap(side, side));
  }
  diskList_->header()->setStretchLastSection(false);
  diskList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  diskList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  diskList_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  diskList_->setIconSize(QSize(22, 22));
  BuildModeButtons();
  filters_ = new CFileTypeFilters(this, FindControl("FileTypeArea"), FindControl("CategoryArea"));
  BuildMenu();
  BuildResultsPage();
  monitor_ = new ui::CDeviceMonitor(this);
  connect(monitor_, &ui::CDeviceMonitor::deviceArrived, this,
          [this] { SetTimer(partitionListBar_, kTimerArrival, kDeviceRefreshDelayMs); });
  connect(monitor_, &ui::CDeviceMonitor::deviceRemoved, this,
          [this] { SetTimer(partitionListBar_, kTimerRemoval, kDeviceRefreshDelayMs); });
  return true;
}

void CMainWnd::BuildResultsPage() {
  CResultsPage::Controls controls;
  controls.typeTree = FindControl<QTreeView>("TypeTree");
  controls.fileList = FindControl<QTreeView>("FileList");
  controls.tickAll = FindControl<QCheckBox>("ChkAllListSel");
  controls.summary = FindControl<QLabel>("SelectedFileInfo");
  controls.note = FindControl<QLabel>("TxtResultNote");
  controls.recoverButton = FindControl<QPushButton>("BtnRecover");
  controls.byType = FindControl<QToolButton>("BtnViewByType");
  controls.byFolder = FindControl<QToolButton>("BtnViewByFolder");
  controls.pagination = FindControl("Pagination");
  controls.treeModelChanged = [this](QAbstractItemView* view) { ConnectSelection(view); };
  results_ = new CResultsPage(controls, this);
  // The preview helpers (players, PDF page, archive listing) live beside the program.
  PreviewTools tools;
  tools.programFolder = QCoreApplication::applicationDirPath().toStdString();
  tools.scanLogFolder = ScanLogFolderPath();
  preview_ = new CPreviewPane(this, FindControl<QTextBrowser>("PreviewEdit"), tools);
  // The folder view has a root per scanned target, named as the progress windows name it.
  results_->SetRootNameSource([this](uint16_t letter) {
    for (ScanTarget* target : lastScanned_)
      if (TargetLetter(*target) == letter)
        return TargetDisplayName(*target);
    return QString();
  });
  // "Keep folder structure" is the user's choice from one run to the next.
  auto* keepFolders = FindControl<QCheckBox>("ChkKeepFolders");
  keepFolders->setChecked(ui::GetLanguageManager().UserChoice(kRecoveryChoices, kKeepFoldersChoice) == "1");
  connect(keepFolders, &QCheckBox::toggled, this, [](bool keep) {
    ui::GetLanguageManager().SetUserChoice(kRecoveryChoices, kKeepFoldersChoice, keep ? "1" : "0");
  });
  // The views got their models only now: their selections are connected now too.
  ConnectSelection(controls.typeTree);
  ConnectSelection(controls.fileList);
}

void CMainWnd::BuildModeButtons() {
  QWidget* area = FindControl("ModeButtonArea");
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(12);
  for (const auto& mode : kModeButtons) {
    auto* button = new QToolButton(area);
    button->setObjectName(mode.name);
    button->setProperty("modeButton", true);
    button->setIcon(ui::SkinIcon(mode.icon));
    button->setIconSize(QSize(56, 56));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(136);
    button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button);
    ConnectControl(button);
  }
}

void CMainWnd::BuildMenu() {
  auto* button = FindControl<QToolButton>("BtnMenu");
  menu_ = new QMenu(button);
  languageMenu_ = menu_->addMenu(QString());
  languageMenu_->setObjectName("item_language");
  auto* group = new QActionGroup(languageMenu_);
  for (const auto& [name, caption] : ui::GetLanguageManager().Languages()) {
    QAction* action = languageMenu_->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, name = name] { ChangeLanguage(name); });
  }
  menu_->addSeparator();
  QAction* about = menu_->addAction(QString());
  about->setObjectName("item_about");
  connect(about, &QAction::triggered, this, [this] {
    ui::ShowMessageBox(ui::kMessageInformation, this, AboutText());
  });
  button->setMenu(menu_);
}

void CMainWnd::Notify(ui::TNotifyUI& msg) {
  if (msg.type == "windowinit") {
    OnWindowInit();
  } else if (msg.type == "click") {
    OnClick(msg.sender);
  } else if (msg.type == "selectchanged") {
    OnSelectChanged(msg.sender);
  } else if (msg.type == "onhot") {
    OnHot(msg.sender);
  } else if (msg.type == "itemselect" && msg.sender == diskList_) {
    OnDiskSelected(msg.item);
  } else if (msg.type == "list_item_dbclick" && msg.sender == diskList_) {
    OnDiskDoubleClick(msg.item);
  } else if (msg.type == "itemselect" && msg.sender && msg.sender->objectName() == "TypeTree") {
    results_->ShowGroupAt(msg.index);
    preview_->ShowRecord(nullptr, nullptr);  // the previewed row has left the list
  } else if (msg.type == "itemselect" && msg.sender && msg.sender->objectName() == "FileList") {
    OnFileSelected(msg.index);
  } else if (msg.type == "headerclick" && msg.sender && msg.sender->objectName() == "FileList") {
    results_->SortByColumn(msg.column);
  } else if (msg.type == "updatepage" && msg.sender && msg.sender->objectName() == "Pagination") {
    results_->RefillPage(msg.column);
  } else if (msg.type == "timer" && msg.sender == partitionListBar_) {
    OnTimer(msg.sender, msg.timerId);
  }
}

void CMainWnd::OnWindowInit() {
  monitor_->Start();
  FillDiskList(kFillAll);
  ApplyTexts();
  ShowPage(kPageStart);
}

void CMainWnd::OnClick(QWidget* sender) {
  if (!sender) return;
  const QString name = sender->objectName();
  if (name == "BtnDeletedRecovery") ChooseMode(kScanQuick, false);
  else if (name == "BtnFormattedRecovery" || name == "BtnDeepRecovery" || name == "BtnStart")
    ChooseMode(kScanDeep, false);
  else if (name == "BtnCreateImageMode") ChooseMode(scanMode_, true);
  else if (name == "BtnScan") StartScan();
  else if (name == "BtnRecover") StartRecovery();
  else if (name == "BtnCreateImage") CreateImage();
  else if (name == "BtnRefresh") RefreshDiskList();
  else if (name == "BtnLoadImage") {
    // Any file may be an image (a partition copied as "fs.vfat"): all files
    // are shown, the usual image names are a filter to choose.
    const QString allFiles = Msg("MSG0244") + " (*)";
    QString chosenFilter = allFiles;
    const QString path = QFileDialog::getOpenFileName(
        this, PlainTextOf(sender), QString(),
        allFiles + ";;" + Msg("MSG0232") + " (*.img *.dd *.raw *.bin *.iso *.vhd *.ima *.dsk *.001)", &chosenFilter);
    if (!path.isEmpty()) OpenImageFile(path);
  } else if (name == "BtnPrev") {
    const int page = CurrentPage();
    if (page == kPageDisks) ShowPage(kPageStart);
    else if (page == kPageFileTypes) ShowPage(kPageDisks);
    // A scan started from the file-type page is left from that page only.
    else if (page == kPageResults && !scanFromFileTypePage_) ShowPage(kPageDisks);
  } else if (name == "BtnNext") {
    const int page = CurrentPage();
    if (page == kPageStart) ShowPage(kPageDisks);
    else if (page == kPageFileTypes) ShowResultsForFilters();
    else if (page == kPageDisks) {
      auto* scan = FindControl<QPushButton>("BtnScan");
      if (scan && scan->isVisible() && scan->isEnabled()) scan->click();
      else ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0234"));
    }
  }
}

QString CMainWnd::PlainTextOf(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  return button ? button->text().remove("…").trimmed() : QString();
}

void CMainWnd::OnSelectChanged(QWidget* sender) {
  if (filters_->OnSelectChanged(sender)) return;
  if (auto* box = qobject_cast<QCheckBox*>(sender); box && box->objectName() == "ChkAllListSel") {
    results_->TickAllRows(box->isChecked());
    return;
  }
  auto* tab = qobject_cast<QToolButton*>(sender);
  if (!tab || !tab->isChecked()) return;
  if (tab->objectName() == "TabScan") ShowPage(kPageDisks);
  else if (tab->objectName() == "TabFileType") ShowPage(kPageFileTypes);
  else if (tab->objectName() == "TabRecover") ShowResultsForFilters();
}

void CMainWnd::OnHot(QWidget* sender) {
  for (const auto& mode : kModeButtons) {
    if (sender && sender->objectName() == mode.name) {
      hoveredMode_ = mode.name;
      // The tile described is the one drawn highlighted: pointing at a tile
      // moves the keyboard focus there too.
      if (!sender->hasFocus()) sender->setFocus(Qt::MouseFocusReason);
      WriteModeDescription();
    }
  }
}

// Return does what the page's main button does: the highlighted tile's mode
// on the start page, the scan (or the image) on the disk page. Recovery is
// never started by a stray Return.
void CMainWnd::OnReturn() {
  const int page = CurrentPage();
  if (page == kPageStart) {
    for (const auto& mode : kModeButtons)
      if (hoveredMode_ == mode.name) FindControl<QToolButton>(mode.name)->click();
  } else if (page == kPageDisks) {
    auto* primary = FindControl<QPushButton>(imageMode_ ? "BtnCreateImage" : "BtnScan");
    if (primary && primary->isVisible() && primary->isEnabled()) primary->click();
  }
}

// The hovered mode's name and what it does, below the mode buttons.
// The box keeps the height of the longest description, so the page does not
// jump when a shorter one replaces it.
void CMainWnd::WriteModeDescription() {
  auto* info = FindControl<QLabel>("TxtMainInfo");
  auto describe = [&](const ModeButton& mode) {
    ui::SetSkinText(info, "{f 7}" + FindControl<QToolButton>(mode.name)->text() + "{/f}\n" + Msg(mode.descriptionKey));
  };
  int tallest = 0;
  for (const auto& mode : kModeButtons) {
    describe(mode);
    tallest = std::max(tallest, info->heightForWidth(info->width()));
  }
  info->setMinimumHeight(tallest);
  for (const auto& mode : kModeButtons)
    if (hoveredMode_ == mode.name) describe(mode);
}

void CMainWnd::ChooseMode(int scanMode, bool imageMode) {
  scanMode_ = scanMode;
  imageMode_ = imageMode;
  // An image is not imaged again: its group is hidden in image mode.
  if (QTreeWidgetItem* group = ImageGroupNode(false)) group->setHidden(imageMode_);
  ShowPage(kPageDisks);
  SelectDefaultNode();
}

// How likely a node is what the person means: an opened image file first,
// then a disk image listed as a disk, an external disk, any other disk; an
// area that cannot be read is never chosen for them.
static int DefaultRank(const ScanTarget& target) {
  if (target.isImage) return 0;
  const VolumeInfo& v = target.volume;
  if (v.openStatus != kErrorSuccess) return -1;
  const int rank = v.attachedImage ? 1 : v.external ? 2 : 3;
  return IsGap(v) ? rank + 3 : rank;  // unpartitioned space only when nothing else is there
}

void CMainWnd::SelectDefaultNode() {
  QTreeWidgetItem* best = nullptr;
  int bestRank = INT_MAX;
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* disk = diskList_->topLevelItem(d);
    if (disk->isHidden()) continue;
    for (int p = 0; p < disk->childCount(); ++p) {
      const ScanTarget* target = TargetOf(disk->child(p));
      const int rank = target ? DefaultRank(*target) : -1;
      if (rank >= 0 && rank < bestRank) {
        best = disk->child(p);
        bestRank = rank;
      }
    }
  }
  diskList_->setCurrentItem(best);
  if (!best) {
    diskList_->clearSelection();
    OnDiskSelected(nullptr);
  }
}

int CMainWnd::CurrentPage() const { return FindControl<QStackedWidget>("TabPage")->currentIndex(); }

void CMainWnd::ShowPage(int page) {
  FindControl<QStackedWidget>("TabPage")->setCurrentIndex(page);
  const bool onStart = page == kPageStart;
  for (const char* tab : {"TabScan", "TabFileType", "TabRecover"}) FindControl(tab)->setVisible(!onStart);
  const std::pair<const char*, int> tabs[] = {{"TabScan", kPageDisks}, {"TabFileType", kPageFileTypes},
                                              {"TabRecover", kPageResults}};
  for (const auto& [name, tabPage] : tabs) {
    auto* tab = FindControl<QToolButton>(name);
    QSignalBlocker quiet(tab);
    tab->setChecked(tabPage == page);
  }
  // The later steps open once a scan has found something.
  const bool haveResults = results_ && results_->HasResults();
  FindControl("TabFileType")->setEnabled(haveResults || page == kPageFileTypes);
  FindControl("TabRecover")->setEnabled(haveResults || page == kPageResults);

  FindControl("ToolBtn")->setVisible(!onStart);
  FindControl("BtnLoadImage")->setVisible(page == kPageDisks && !imageMode_);
  FindControl("BtnRefresh")->setVisible(page == kPageDisks);
  FindControl("BtnPrev")->setVisible(!onStart);
  FindControl("BtnNext")->setVisible(page == kPageFileTypes);
  FindControl("BtnScan")->setVisible(page == kPageDisks && !imageMode_);
  FindControl("BtnCreateImage")->setVisible(page == kPageDisks && imageMode_);
  FindControl("BtnRecover")->setVisible(page == kPageResults);
  FindControl("ChkKeepFolders")->setVisible(page == kPageResults);
  if (auto* primary = FindControl<QPushButton>(imageMode_ ? "BtnCreateImage" : "BtnScan"))
    primary->setDefault(true);  // drawn as the main action; Return still closes nothing
  WritePageTexts();
  if (onStart) FindControl(hoveredMode_)->setFocus(Qt::OtherFocusReason);
}

void CMainWnd::ApplyTexts() {
  ui::ApplyLanguageSection(this, "MainWnd");
  ui::SetSkinText(FindControl<QLabel>("LblProductName"), Msg("MSG1209"));
  const auto& section = ui::GetLanguageManager().GetSection("MainWnd");
  languageMenu_->setTitle(ui::CLanguageManager::GetText(section, "item_language"));
  for (QAction* action : languageMenu_->actions())
    action->setChecked(action->objectName() == ui::GetLanguageManager().CurrentLanguage());
  for (QAction* action : menu_->actions())
    if (action->objectName() == "item_about")
      action->setText(ui::CLanguageManager::GetText(section, "item_about"));
  WriteModeDescription();
  filters_->ApplyTexts();
  results_->ApplyTexts();
  // Shown only while the box is empty; the box's text stays empty.
  FindControl<QTextBrowser>("PreviewEdit")->setPlaceholderText(Msg("MSG0906"));
  // Room around the footer buttons' words, whatever the language.
  for (auto* button : FindControl("ToolBtn")->findChildren<QPushButton*>())
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) +
                            4 * button->fontMetrics().averageCharWidth() + 8);
  WritePageTexts();
  RewriteNodeTexts();
  OnDiskSelected(diskList_->currentItem());
}

// Node captions come from the language and carry the disk numbers, which
// change when disks come or go.
void CMainWnd::RewriteNodeTexts() {
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* disk = diskList_->topLevelItem(d);
    if (disk->data(0, kDiskKeyRole).toString() == kImageGroupName) {
      ui::SetSkinItemText(disk, 0, "{f 7}{x 5}{i image_files.png 1 0}{x 2}" + Msg("MSG0232") + "{/f}");
      continue;
    }
    for (int p = 0; p < disk->childCount(); ++p) {
      ScanTarget* target = TargetOf(disk->child(p));
      if (!target || target->isImage) continue;
      if (p == 0) ui::SetSkinItemText(disk, 0, DiskNodeText(target->volume));
      ui::SetSkinItemText(disk->child(p), 0, VolumeNameText(target->volume));
      ui::SetSkinItemText(disk->child(p), 1, VolumeFileSystemText(target->volume));
    }
  }
}

void CMainWnd::WritePageTexts() {
  switch (CurrentPage()) {
    case kPageDisks:
      ui::SetSkinText(FindControl<QLabel>("TxtDiskTitle"), Msg(imageMode_ ? "MSG0211" : "MSG0503"));
      ui::SetSkinText(FindControl<QLabel>("TxtDiskHint"),
                      Msg(imageMode_ ? "MSG0212" : "MSG0501") + " " + Msg(imageMode_ ? "MSG0213" : "MSG0502"));
      break;
    case kPageFileTypes:
      ui::SetSkinText(FindControl<QLabel>("TxtFileTypeTitle"), Msg("MSG0601"));
      ui::SetSkinText(FindControl<QLabel>("TxtFileTypeHint"), Msg("MSG0602"));
      break;
    case kPageResults:
      ui::SetSkinText(FindControl<QLabel>("TxtResultTitle"), Msg("MSG0801"));
      break;
    default:
      break;
  }
}

void CMainWnd::ChangeLanguage(const QString& name) {
  ui::GetLanguageManager().SetLanguage(name);
  ApplyTexts();
}

ScanTarget* CMainWnd::TargetOf(QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  return reinterpret_cast<ScanTarget*>(node->data(0, kTargetRole).value<quintptr>());
}

QTreeWidgetItem* CMainWnd::ImageGroupNode(bool create) {
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d)
    if (diskList_->topLevelItem(d)->data(0, kDiskKeyRole).toString() == kImageGroupName)
      return diskList_->topLevelItem(d);
  if (!create) return nullptr;
  auto* group = new QTreeWidgetItem(diskList_);
  group->setData(0, kDiskKeyRole, QString(kImageGroupName));
  ui::SetSkinItemText(group, 0, "{f 7}{x 5}{i image_files.png 1 0}{x 2}" + Msg("MSG0232") + "{/f}");
  group->setExpanded(true);
  return group;
}

QTreeWidgetItem* CMainWnd::AddVolumeNode(const VolumeInfo& volume) {
  auto target = std::make_unique<ScanTarget>();
  target->volume = volume;
  const QString key = DiskKey(volume);
  QTreeWidgetItem* disk = nullptr;
  int insertAt = 0;
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d) {
    QTreeWidgetItem* node = diskList_->topLevelItem(d);
    if (node->data(0, kDiskKeyRole).toString() == key) disk = node;
    ScanTarget* first = node->childCount() ? TargetOf(node->child(0)) : nullptr;
    if (first && !first->isImage && first->volume.diskNumber < volume.diskNumber) insertAt = d + 1;
  }
  if (!disk) {
    disk = new QTreeWidgetItem();
    diskList_->insertTopLevelItem(insertAt, disk);
    disk->setData(0, kDiskKeyRole, key);
    ui::SetSkinItemText(disk, 0, DiskNodeText(volume));
    ui::SetSkinItemText(disk, 2, "{f 5}" + SizeText(volume.diskSectors * volume.sectorSize) + "{/f}");
    disk->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    disk->setExpanded(true);
  }
  auto* node = new QTreeWidgetItem(disk);
  ui::SetSkinItemText(node, 0, VolumeNameText(volume));
  ui::SetSkinItemText(node, 1, VolumeFileSystemText(volume));
  ui::SetSkinItemText(node, 2, VolumeSizeText(volume));
  node->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  node->setIcon(0, ui::SkinIcon(VolumeIconName(volume)));
  node->setData(0, kTargetRole, QVariant::fromValue(reinterpret_cast<quintptr>(target.get())));
  targets_.push_back(std::move(target));
  return node;
}

void CMainWnd::FillDiskList(int mode) {
  VolumeList list;
  list.sources = sources_;
  RefreshVolumes(&list);
  std::vector<VolumeInfo> volumes;
  VolumeInfo volume;
  while (NextVolume(&list, &volume)) volumes.push_back(volume);

  if (mode == kFillAll) {
    diskList_->clear();
    targets_.clear();
  }
  std::set<QString> present;
  for (const auto& v : volumes) present.insert(DiskKey(v));
  if (mode == kFillRemoved) {
    for (int d = diskList_->topLevelItemCount() - 1; d >= 0; --d) {
      QTreeWidgetItem* disk = diskList_->topLevelItem(d);
      const QString key = disk->data(0, kDiskKeyRole).toString();
      if (key == kImageGroupName || present.count(key)) continue;
      for (int p = 0; p < disk->childCount(); ++p) {
        ScanTarget* gone = TargetOf(disk->child(p));
        std::erase_if(targets_, [gone](const auto& t) { return t.get() == gone; });
      }
      delete diskList_->takeTopLevelItem(d);
    }
  }
  // Disks that stay keep their nodes (and the engines of their targets); their
  // numbers follow the new list.
  std::set<QString> known;
  for (int d = 0; d < diskList_->topLevelItemCount(); ++d)
    known.insert(diskList_->topLevelItem(d)->data(0, kDiskKeyRole).toString());
  for (auto& target : targets_) {
    if (target->isImage) continue;
    for (const auto& v : volumes)
      if (DiskKey(v) == DiskKey(target->volume) && v.start == target->volume.start) target->volume = v;
  }
  QTreeWidgetItem* arrivedExternal = nullptr;
  for (const auto& v : volumes) {
    if (known.count(DiskKey(v))) continue;
    QTreeWidgetItem* node = AddVolumeNode(v);
    if (mode == kFillArrived && v.external && !arrivedExternal) arrivedExternal = node;
  }
  if (QTreeWidgetItem* group = ImageGroupNode(false)) {
    // The image group stays last.
    diskList_->takeTopLevelItem(diskList_->indexOfTopLevelItem(group));
    diskList_->addTopLevelItem(group);
    group->setExpanded(true);
    group->setHidden(imageMode_);
  }
  if (mode != kFillAll) RewriteNodeTexts();
  if (arrivedExternal && !scanRunning_) diskList_->setCurrentItem(arrivedExternal);
}

void CMainWnd::AddImageTarget(const QString& path) {
  QTreeWidgetItem* group = ImageGroupNode(true);
  auto target = std::make_unique<ScanTarget>();
  target->isImage = true;
  target->imagePath = QFileInfo(path).absoluteFilePath();
  target->imageNumber = nextImageNumber_++;
  // What the image holds, as a disk's row says it (a disk image's partitions show when it is attached).
  VolumeIdentity identity;
  if (ProbeVolumeIdentity(target->imagePath.toStdString(), 0, QFileInfo(path).size(), &identity) == kErrorSuccess) {
    target->volume.fileSystemName = Utf8ToUtf16(identity.fileSystemName);
    target->volume.label = Utf8ToUtf16(identity.label);
  }
  auto* node = new QTreeWidgetItem(group);
  ui::SetSkinItemText(node, 0, "{f 4}{x 2}" + QFileInfo(path).fileName() + "{/f}");
  if (!identity.fileSystemName.empty())
    ui::SetSkinItemText(node, 1, "{f 4}" + QString::fromStdString(identity.fileSystemName) + "{/f}");
  ui::SetSkinItemText(node, 2, "{f 4}" + SizeText(QFileInfo(path).size()) + "{/f}");
  node->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  node->setIcon(0, ui::SkinIcon("image_files.png"));
  node->setData(0, kTargetRole, QVariant::fromValue(reinterpret_cast<quintptr>(target.get())));
  targets_.push_back(std::move(target));
  diskList_->setCurrentItem(node);
}

// An image of a whole card or disk is listed as a disk with its partitions,
// the first one chosen; an image of one file system is scanned as it is.
void CMainWnd::OpenImageFile(const QString& path) {
  VolumeIdentity identity;
  const bool fileSystemAtStart =
      ProbeVolumeIdentity(path.toStdString(), 0, QFileInfo(path).size(), &identity) == kErrorSuccess;
  if (fileSystemAtStart || imageMode_ || !HoldsPartitionTable(path.toStdString())) {
    AddImageTarget(path);
    return;
  }
  AttachDiskImages({path});
  const QString absolute = QFileInfo(path).absoluteFilePath();
  for (QTreeWidgetItemIterator it(diskList_); *it; ++it) {
    const ScanTarget* target = TargetOf(*it);
    if (target && !target->isImage && target->volume.attachedImage && target->volume.partitionNumber == 1 &&
        QString::fromStdString(target->volume.devicePath) == absolute) {
      diskList_->setCurrentItem(*it);
      return;
    }
  }
}

void CMainWnd::AttachDiskImages(const QStringList& paths) {
  QStringList reports;
  std::vector<QString> attached;
  for (const QString& path : paths) {
    int disk = -1;
    if (const int status = AttachDiskImage(path.toStdString(), &disk)) {
      reports << Msg("MSG0245").arg(path, ui::GetLanguageManager().SystemErrorText(status));
      continue;
    }
    attached.push_back(QFileInfo(path).absoluteFilePath());
  }
  if (!attached.empty()) FillDiskList(kFillArrived);
  for (const QString& path : attached) {
    // Its areas in the list: none for a file shorter than a sector; a disk
    // image holds a partition table or a file system that is known.
    bool listed = false, known = false;
    for (const auto& target : targets_) {
      const VolumeInfo& v = target->volume;
      if (target->isImage || !v.attachedImage || QString::fromStdString(v.devicePath) != path) continue;
      listed = true;
      known |= v.partitionNumber >= 0 || !v.fileSystemName.empty();
    }
    if (!listed) reports << Msg("MSG0247").arg(path);
    else if (!known) reports << Msg("MSG0246").arg(path);
  }
  if (!reports.isEmpty()) ui::ShowMessageBox(ui::kMessageInformation, this, reports.join("\n\n"));
}

void CMainWnd::RefreshDiskList() {
  QTreeWidgetItem* chosen = diskList_->currentItem();
  FillDiskList(kFillRemoved);
  // The chosen node may have left with its disk.
  if (!chosen || !diskList_->currentItem()) SelectDefaultNode();
  else OnDiskSelected(diskList_->currentItem());
}

void CMainWnd::ShowInfoLines(const std::vector<std::pair<QString, QString>>& lines) {
  for (int i = 1; i <= 10; ++i) {
    auto* label = FindControl<QLabel>(QString("Label%1").arg(i));
    if (!label) continue;
    const bool used = static_cast<std::size_t>(i) <= lines.size();
    label->setVisible(used);
    if (!used) continue;
    const auto& [caption, value] = lines[i - 1];
    // Captions in a quieter colour above nothing: "%s %s" on one line.
    ui::SetSkinText(label, caption.isEmpty() ? "{c #5f6b7a}" + value + "{/c}"
                                             : "{c #5f6b7a}" + caption + "{/c} " + value);
  }
}

// Why a disk cannot be read, and what to do about it.
static void AddUnreadableLines(const VolumeInfo& v, std::vector<std::pair<QString, QString>>* lines) {
  if (!v.openStatus) return;
  lines->push_back({QString(), Msg("MSG0233").arg(ui::GetLanguageManager().SystemErrorText(v.openStatus))});
  lines->push_back({QString(), Msg(v.openStatus == kErrorAccessDenied ? "MSG0240" : "MSG0243")});
}

void CMainWnd::OnDiskSelected(QTreeWidgetItem* node) {
  std::vector<std::pair<QString, QString>> lines;
  ScanTarget* target = TargetOf(node);
  diskSelected_ = target != nullptr || (node && node->childCount() > 0 &&
                                        node->data(0, kDiskKeyRole).toString() != kImageGroupName);
  if (target && target->isImage) {
    lines = {{Msg("MSG0209"), target->imagePath}};
    if (!target->volume.label.empty()) lines.push_back({Msg("MSG0204"), Q(target->volume.label)});
    if (!target->volume.fileSystemName.empty()) lines.push_back({Msg("MSG0205"), Q(target->volume.fileSystemName)});
    lines.push_back({Msg("MSG0210"), SizeText(QFileInfo(target->imagePath).size())});
  } else if (target) {
    const VolumeInfo& v = target->volume;
    QString device = QString::fromStdString(v.devicePath);
    if (v.attachedImage) {
      device = QFileInfo(device).fileName();
      if (v.partitionNumber >= 0) device += ", " + Msg("MSG0236").arg(v.partitionNumber);
    }
    lines.push_back({Msg("MSG0203"), device});
    if (!v.label.empty()) lines.push_back({Msg("MSG0204"), Q(v.label)});
    if (!v.fileSystemName.empty()) lines.push_back({Msg("MSG0205"), Q(v.fileSystemName)});
    lines.push_back({Msg("MSG0206"), SizeText(VolumeBytes(v))});
    if (!v.rootPath.empty()) {
      lines.push_back({Msg("MSG0207"), SizeText(v.usedBytes)});
      lines.push_back({Msg("MSG0208"), SizeText(v.freeBytes)});
      lines.push_back({Msg("MSG0235"), Q(v.rootPath)});
    }
    lines.push_back({Msg("MSG0238"), QString("%1 – %2").arg(v.start).arg(v.start + v.length - 1)});
    if (v.external) lines.push_back({QString(), Msg("MSG0239")});
    AddUnreadableLines(v, &lines);
  } else if (diskSelected_) {
    const ScanTarget* first = TargetOf(node->child(0));
    if (first && !first->isImage) {
      const VolumeInfo& v = first->volume;
      lines.push_back({Msg("MSG0203"), DiskKey(v)});
      lines.push_back({Msg("MSG0206"), SizeText(v.diskSectors * v.sectorSize)});
      if (v.external) lines.push_back({QString(), Msg("MSG0239")});
      AddUnreadableLines(v, &lines);
    }
  }
  ShowInfoLines(lines);
}

void CMainWnd::OnDiskDoubleClick(QTreeWidgetItem* node) {
  if (!node) return;
  if (node->childCount() > 0) {
    node->setExpanded(!node->isExpanded());
    return;
  }
  if (!imageMode_) StartScan();
}

void CMainWnd::OnTimer(QWidget* sender, int timerId) {
  KillTimer(sender, timerId);
  FillDiskList(timerId == kTimerArrival ? kFillArrived : kFillRemoved);
}

std::vector<ScanTarget*> CMainWnd::TargetsOfNode(QTreeWidgetItem* node) const {
  std::vector<ScanTarget*> targets;
  if (!node) return targets;
  if (ScanTarget* own = TargetOf(node)) {
    targets.push_back(own);
    return targets;
  }
  // A disk node scans all its partitions and gaps, in order.
  for (int i = 0; i < node->childCount(); ++i)
    if (ScanTarget* child = TargetOf(node->child(i))) targets.push_back(child);
  return targets;
}

void CMainWnd::ForgetLastScan() {
  for (ScanTarget* target : lastScanned_)
    if (std::any_of(targets_.begin(), targets_.end(), [target](const auto& t) { return t.get() == target; }))
      target->engine.reset();  // closes the scan log before its folder goes
  for (const std::u16string& folder : lastHistoryFolders_) ScanHistory::Instance().RemoveHistoryEntry(folder);
  lastScanned_.clear();
  lastHistoryFolders_.clear();
  preview_->ShowRecord(nullptr, nullptr);
  preview_->EndPlayers();
  results_->Clear();
}

// Selecting a row previews its file; a cleared list clears the box.
void CMainWnd::OnFileSelected(const QModelIndex& index) {
  const FileEntryRecord* record = index.isValid() ? results_->fileModel()->RecordAt(index.row()) : nullptr;
  preview_->ShowRecord(record, record ? EngineOfEntry(targets_, *record) : nullptr);
}

// A disk the listing could not open is asked of the system (UDisks2, which
// may ask for the password) before anything reads it; from then on every
// read of that disk goes through what it handed over. False, with the
// reason shown and the disk list left as it is, when it stays closed.
bool CMainWnd::OpenForReading(const std::vector<ScanTarget*>& targets) {
  for (ScanTarget* target : targets) {
    if (target->isImage || target->volume.openStatus != kErrorAccessDenied) continue;
    std::string disk;
    if (ResolveDevicePath(PhysicalDrivePath(target->volume.diskNumber), &disk) != kErrorSuccess)
      disk = target->volume.devicePath;
    const int answer = AskToReadDisk(disk);
    if (answer == kErrorAccessDenied) {
      ui::ShowMessageBox(ui::kMessageWarning, this, Msg("MSG0241"));
      return false;
    }
    if (answer != kErrorSuccess) {
      ui::ShowMessageBox(ui::kMessageWarning, this, Msg("MSG0242").arg(QString::fromStdString(disk)));
      return false;
    }
    for (const auto& other : targets_)
      if (!other->isImage && other->volume.diskNumber == target->volume.diskNumber) other->volume.openStatus = 0;
  }
  return true;
}

void CMainWnd::StartScan() {
  if (!diskSelected_ || !diskList_->currentItem()) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0505"));
    return;
  }
  const std::vector<ScanTarget*> targets = TargetsOfNode(diskList_->currentItem());
  if (targets.empty()) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0505"));
    return;
  }
  if (!OpenForReading(targets)) return;
  scanFromFileTypePage_ = CurrentPage() == kPageFileTypes;
  ForgetLastScan();

  scanRunning_ = true;
  CScanProcessWnd scan(this, targets, scanMode_ == kScanDeep ? pellmoor::kScanDeep : pellmoor::kScanQuick);
  int result = ui::kResultFailed;
  if (scan.Create()) result = scan.ShowModal();
  scanRunning_ = false;
  lastScanned_ = targets;
  lastHistoryFolders_ = scan.historyFolders();
  lastScanStopped_ = scan.stopped();
  lastScanPercent_ = scan.lastPercent();
  lastScanNotes_ = scan.notes();
  if (result == ui::kResultFailed) {
    // Another process holds the source's lock: this window does not wait for it.
    if (scan.failure() == OpenFailure::kSourceBusy) {
      QStringList names;
      for (ScanTarget* target : targets) names << TargetDisplayName(*target);
      ui::ShowMessageBox(ui::kMessageWarning, this, Msg("MSG0506").arg(names.join(QStringLiteral(", "))));
    } else {
      ui::ShowMessageBox(ui::kMessageWarning, this, Msg("MSG0504"));
    }
    return;
  }
  // "Scan finished": the listing starts once the scan window has gone.
  QMetaObject::invokeMethod(this, &CMainWnd::OnScanFinished, Qt::QueuedConnection);
}

void CMainWnd::OnScanFinished() {
  std::vector<ScanTarget*> scanned;
  for (ScanTarget* target : lastScanned_)
    if (target->engine) scanned.push_back(target);
  if (scanned.empty()) return;
  results_->Clear();
  listedFilter_ = BuildListFilter(filters_->Selection().ListedExtensions());
  results_->SetTypeRules(TypeTreeRules(filters_->Selection().Extensions()));
  CSearchProcessWnd listing(this, scanned, listedFilter_);
  if (!listing.Create()) return;
  listing.ShowModal();
  // A stopped listing still shows what it had listed.
  std::vector<FileEntryRecord> found = listing.TakeResults();
  bool otherDropped = false;
  for (ScanTarget* target : scanned) otherDropped |= OtherListingDropped(target->engine->GetEntryCount());
  // The folder path of an entry comes from the engine of its target.
  results_->SetResults(std::move(found), otherDropped, [this](const FileEntryRecord& entry) {
    IFileRecoveryParse* engine = EngineOfEntry(targets_, entry);
    if (!engine) return QString();
    std::u16string path = EntryFolderPath(*engine, entry);
    for (char16_t& c : path)
      if (c == u'\\') c = u'/';
    return QString::fromStdU16String(path);
  });
  QStringList note;
  if (lastScanStopped_) {
    note << Msg("MSG0819").arg(lastScanPercent_);
  } else if (!results_->HasResults()) {
    QStringList names;
    for (ScanTarget* target : scanned) names << TargetDisplayName(*target);
    note << Msg(scanMode_ == kScanDeep ? "MSG0822" : "MSG0820").arg(names.join(QStringLiteral(", ")));
  }
  // What the scan could not read, and what its rebuilds had to leave out.
  if (lastScanNotes_.unreadableSectors) note << Msg("MSG0824").arg(lastScanNotes_.unreadableSectors);
  if (!lastScanNotes_.rebuildNotes.empty()) note << QString::fromStdString(lastScanNotes_.rebuildNotes);
  results_->SetScanNote(note.join(QLatin1Char('\n')));
  ShowPage(kPageResults);
}

// The results page after the file-type page: filters changed since the
// listing list the last scan again with the new ones.
void CMainWnd::ShowResultsForFilters() {
  const bool scanned = std::any_of(lastScanned_.begin(), lastScanned_.end(),
                                   [](const ScanTarget* target) { return target->engine != nullptr; });
  if (scanned && BuildListFilter(filters_->Selection().ListedExtensions()) != listedFilter_) OnScanFinished();
  else ShowPage(kPageResults);
}

// The device or file that holds an area: a partition's device, the disk's
// device for a whole disk, the image file for every area of an attached image.
static std::string AreaDevicePath(const VolumeInfo& v, bool wholeDisk) {
  if (!v.attachedImage && !wholeDisk) return v.devicePath;
  std::string path;
  if (ResolveDevicePath(PhysicalDrivePath(v.diskNumber), &path) != kErrorSuccess) return v.devicePath;
  return path;
}

void CMainWnd::StartRecovery() {
  if (!results_ || results_->checked().count() == 0) return;
  const QString title = Msg("MSG0806");
  // The dialog opens where the last recovery went, else in the home folder
  // (never in the folder the program happened to be started from).
  QString start = outputFolder_;
  if (start.isEmpty()) start = ui::GetLanguageManager().UserChoice(kRecoveryChoices, kOutputFolderChoice);
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  QString folder = chooseFolder_ ? chooseFolder_(title)
                                 : QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  if (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  outputFolder_ = folder;
  ui::GetLanguageManager().SetUserChoice(kRecoveryChoices, kOutputFolderChoice, folder);
  const std::vector<const FileEntryRecord*> ticked = results_->TickedInOrder();
  uint64_t needed = 0;
  for (const FileEntryRecord* entry : ticked) needed += entry->size;
  const RecoveryFolderCheck check = CheckRecoveryFolder(folder.toStdString(), needed);
  if (check.verdict == RecoveryFolderVerdict::kNotWritable) {
    ui::ShowMessageBox(ui::kMessageInformation, this,
                       Msg("MSG0816").arg(QDir::toNativeSeparators(folder), ui::GetLanguageManager().SystemErrorText(check.osError)));
    return;
  }
  if (check.verdict == RecoveryFolderVerdict::kNoSpace) {
    ui::ShowMessageBox(ui::kMessageInformation, this,
                       Msg("MSG0817").arg(QDir::toNativeSeparators(folder),
                                          LocalSizeText(check.freeBytes),
                                          LocalSizeText(needed)));
    return;
  }
  // Writing onto a scanned drive may overwrite what is being recovered: asked once.
  for (ScanTarget* target : lastScanned_) {
    if (!target->engine || target->isImage) continue;
    const VolumeInfo& v = target->volume;
    ImageSource area{v.partitionNumber < 0, AreaDevicePath(v, v.partitionNumber < 0), 0};
    if (!DescribeImageDestination(folder.toStdString() + "/x", area).onSource) continue;
    if (ui::ShowMessageBox(ui::kMessageConfirm, this, Msg("MSG0805")) != ui::kResultOk) return;
    break;
  }
  std::vector<ScanTarget*> all;
  for (const auto& target : targets_) all.push_back(target.get());
  const RecoveryLayout layout = FindControl<QCheckBox>("ChkKeepFolders")->isChecked()
                                    ? RecoveryLayout::kFolderTree
                                    : RecoveryLayout::kCategoryFolders;
  CRecoverProcessWnd recovery(this, ticked, all, folder, layout);
  if (recovery.Create()) recovery.ShowModal();
}

void CMainWnd::CreateImage() {
  QTreeWidgetItem* node = diskList_->currentItem();
  const std::vector<ScanTarget*> targets = TargetsOfNode(node);
  if (!diskSelected_ || targets.empty() || targets.front()->isImage) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0216"));
    return;
  }
  if (!OpenForReading({targets.front()})) return;
  const bool wholeDisk = !TargetOf(node);
  const VolumeInfo& v = targets.front()->volume;
  ImageSource source;
  source.wholeDisk = wholeDisk;
  QString proposed;
  if (wholeDisk) {
    source.devicePath = AreaDevicePath(v, true);
    source.bytes = v.diskSectors * v.sectorSize;
    proposed = QString::fromStdString(v.diskName);
  } else {
    source.devicePath = AreaDevicePath(v, false);
    source.bytes = v.length * v.sectorSize;
    proposed = QStringLiteral("%1 (%2, %3)")
                   .arg(QFileInfo(QString::fromStdString(v.devicePath)).fileName(),
                        v.fileSystemName.empty() ? Msg("MSG0237") : QString::fromStdU16String(v.fileSystemName),
                        LocalSizeText(source.bytes));
  }
  QString path = proposed + ".img";
  for (;;) {
    path = chooseSavePath_ ? chooseSavePath_(path)
                           : QFileDialog::getSaveFileName(this, PlainTextOf(FindControl("BtnCreateImage")), path,
                                                          Msg("MSG0232") + " (*.img)");
    if (path.isEmpty()) return;
    if (!path.endsWith(".img", Qt::CaseInsensitive)) path += ".img";
    const ImageDestination destination = DescribeImageDestination(path.toStdString(), source);
    const char* refusal = nullptr;
    switch (CheckImagePath(source, destination)) {
      case ImagePathVerdict::kAccepted: break;
      case ImagePathVerdict::kOnSource: refusal = "MSG0218"; break;
      case ImagePathVerdict::kFat32TooLarge: refusal = "MSG0220"; break;
      case ImagePathVerdict::kFatTooLarge: refusal = "MSG0219"; break;
      case ImagePathVerdict::kNoSpace: refusal = "MSG0221"; break;
    }
    if (!refusal) break;
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg(refusal));
  }
  CCreateImageProcessWnd copy(this, v.diskNumber, wholeDisk ? 0 : v.start, wholeDisk ? 0 : v.length, path);
  int result = ui::kResultFailed;
  if (copy.Create()) result = copy.ShowModal();
  if (result == ui::kResultFailed) {
    ui::ShowMessageBox(ui::kMessageError, this,
                       Msg("MSG0217").arg(ui::GetLanguageManager().SystemErrorText(copy.status())));
    return;
  }
  // A stopped copy holds the part before the stop, which can be scanned too.
  const QString question = result == ui::kResultOk
                               ? Msg("MSG0214")
                               : Msg("MSG0222").arg(QDir::toNativeSeparators(path));
  if (!ui::ConfirmAction(this, question, Msg("MSG0223"), Msg("MSG0224"))) return;
  ChooseMode(kScanDeep, false);
  AddImageTarget(path);
  OnDiskSelected(diskList_->currentItem());
  StartScan();
}

void CMainWnd::RaiseFromOtherInstance() {
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
  done(0);
  event->accept();
}

}  // namespace pellmoor::app
