/*
 * The main window of a recovery wizard, built from the skin and driven by the named notices that
 * Notify sends to its handlers. It pages through a stacked widget: the start page's mode tiles,
 * the disk page, the file-type page and the results page. A chosen mode leads to the disk page.
 * StartScan runs a modal scan window, records the scan's targets and notes, and queues
 * OnScanFinished. That runs a modal listing under the file-type filters and fills the results
 * page. StartRecovery checks the chosen folder before a modal recovery, and CreateImage asks for a
 * path until one is accepted, copies, and may scan the copy.
 */
#include "app/main_wnd.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFile>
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
#include "app/scan_note_message.h"
#include "app/scan_process_wnd.h"
#include "app/search_process_wnd.h"
#include "app/workflow/image_checks.h"
#include "app/workflow/list_filter.h"
#include "app/workflow/recovery_folder_check.h"
#include "app/workflow/target_letter.h"
#include "app/workflow/size_text.h"
#include "engine/preview_file.h"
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

// The resources live in this static library: they are registered by hand.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace pellmoor::app {

namespace {

// Where the user's recovery choices are kept in "config.ini".
constexpr char kRecoveryChoices[] = "Recovery";
// Holds "1" or "0", as written by the "ChkKeepFolders" toggle handler.
constexpr char kKeepFoldersChoice[] = "KeepFolders";
// The last recovery folder, used when none was chosen yet in this run.
constexpr char kOutputFolderChoice[] = "OutputFolder";

// One start-page tile: its object name, which OnClick, OnHot and OnReturn match, its skin icon,
// and the key of its description.
struct ModeButton {
  const char* name;
  const char* icon;
  const char* descriptionKey;
};
// Built left to right in this order; WriteModeDescription measures each description.
constexpr ModeButton kModeButtons[] = {
    {"BtnDeletedRecovery", "mode_deleted.png", "MSG0101"},
    {"BtnFormattedRecovery", "mode_formatted.png", "MSG0102"},
    {"BtnDeepRecovery", "mode_deep.png", "MSG0103"},
    {"BtnCreateImageMode", "mode_image.png", "MSG0104"},
};

// The main window's looks, kept as a style sheet of its own.
QString MainStyleSheet() {
  // The resource must be registered before the ":/app/..." path can be opened; doing it here puts
  // it before the first read.
  InitAppResources();
  QFile file(QStringLiteral(":/app/main_wnd.qss"));
  // A sheet that cannot be read leaves the window with its default looks.
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

}  // namespace

CMainWnd::CMainWnd(const BlockDeviceSources& sources) : sources_(sources) {}

CMainWnd::~CMainWnd() = default;

// Large enough that the results list shows every column beside the preview,
// but never more than most of the screen it opens on.
static QSize DefaultWindowSize() {
  // Worked example: an available area of 1920x1040 scales to 1766x956, which leaves 1280x760
  // unchanged; 1024x700 scales to 942x644, which becomes the size. The 800x500 floor holds even
  // where the screen is smaller.
  QSize wanted(1280, 760);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableSize() * 0.92;
    wanted = wanted.boundedTo(room).expandedTo(QSize(800, 500));
  }
  return wanted;
}

bool CMainWnd::Create() {
  // Every step below finds controls by name in the skin, so a skin that fails to load ends here.
  if (!CreateFromSkin("xml/skin.xml")) return false;
  setObjectName("FileRecoveryWnd");
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowTitle("Free Pellmoor");
  setWindowIcon(ui::SkinIcon("pellmoor.png"));
  setStyleSheet(MainStyleSheet());
  setMinimumSize(640, 400);
  resize(DefaultWindowSize());

  diskList_ = FindControl<QTreeWidget>("DiskList");
  disks_ = std::make_unique<CDiskPage>(this, diskList_, sources_);
  partitionListBar_ = FindControl("PartitionListBar");
  if (auto* logo = FindControl<QLabel>("LblLogo")) {
    // The logo is a square one text line plus 10 pixels high: a 16-pixel font gives 26x26.
    const int side = logo->fontMetrics().height() + 10;
    logo->setPixmap(ui::SkinIcon("pellmoor.png").pixmap(side, side));
  }
  // The name column takes the spare width; columns 1 and 2 size to their contents.
  diskList_->header()->setStretchLastSection(false);
  diskList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  diskList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  diskList_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  diskList_->setIconSize(QSize(22, 22));
  BuildModeButtons();
  // ApplyTexts, run at "windowinit", uses the filters, menu and results page, so all of them must
  // be built here first.
  filters_ = new CFileTypeFilters(this, FindControl("FileTypeArea"), FindControl("CategoryArea"));
  BuildMenu();
  BuildResultsPage();
  // Created here but only started in OnWindowInit.
  monitor_ = new ui::CDeviceMonitor(this);
  // A device change does not refill the list at once: a timer on partitionListBar_ with its own id
  // comes back as a "timer" notice, and OnTimer refills for arrival or removal as the id says.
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
  // Called when the results page gives a view a new model, so that the new selection model is
  // connected again.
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
  // Only a stored "1" ticks the box; an absent or other value leaves it unticked.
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
    // OnClick, OnHot and OnReturn find the tile by this object name.
    button->setObjectName(mode.name);
    // A property the style sheet can select these tiles by.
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
  // Parented to the button, which therefore owns the menu.
  menu_ = new QMenu(button);
  // The titles are empty here; ApplyTexts writes them, finding the actions by object name.
  languageMenu_ = menu_->addMenu(QString());
  languageMenu_->setObjectName("item_language");
  // An exclusive group, so only one language entry is ticked at a time.
  auto* group = new QActionGroup(languageMenu_);
  for (const auto& [name, caption] : ui::GetLanguageManager().Languages()) {
    QAction* action = languageMenu_->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(true);
    group->addAction(action);
    // The language name is copied into the lambda, since the binding itself ends with each pass of
    // the loop.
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

// Dispatches by notice type; "itemselect" goes to a different handler depending on the sender, and
// notices no branch matches are ignored.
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
    disks_->OnDiskSelected(msg.item);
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
    // The notice's column field carries the page to fill.
    results_->RefillPage(msg.column);
  } else if (msg.type == "timer" && msg.sender == partitionListBar_) {
    // Only the timers set in Create come from partitionListBar_.
    OnTimer(msg.sender, msg.timerId);
  }
}

// The order matters: the monitor starts, the disk list is filled, the texts are applied to it, and
// then ShowPage lays out the start page.
void CMainWnd::OnWindowInit() {
  monitor_->Start();
  disks_->FillDiskList(CDiskPage::kFillAll);
  ApplyTexts();
  ShowPage(kPageStart);
}

void CMainWnd::OnClick(QWidget* sender) {
  if (!sender) return;
  const QString name = sender->objectName();
  // Deleted files use a quick scan; the formatted, deep and start buttons use a deep one. The
  // image tile keeps the current scan mode and turns image mode on.
  if (name == "BtnDeletedRecovery") ChooseMode(kScanQuick, false);
  else if (name == "BtnFormattedRecovery" || name == "BtnDeepRecovery" || name == "BtnStart")
    ChooseMode(kScanDeep, false);
  else if (name == "BtnCreateImageMode") ChooseMode(scanMode_, true);
  else if (name == "BtnScan") StartScan();
  else if (name == "BtnRecover") StartRecovery();
  else if (name == "BtnCreateImage") CreateImage();
  else if (name == "BtnRefresh") disks_->RefreshDiskList();
  else if (name == "BtnLoadImage") {
    // Any file may be an image (a partition copied as "fs.vfat"): all files
    // are shown, the usual image names are a filter to choose.
    const QString allFiles = Msg("MSG0244") + " (*)";
    // The dialog opens with the all-files filter chosen.
    QString chosenFilter = allFiles;
    const QString path = QFileDialog::getOpenFileName(
        this, PlainTextOf(sender), QString(),
        allFiles + ";;" + Msg("MSG0232") + " (*.img *.dd *.raw *.bin *.iso *.vhd *.ima *.dsk *.001)", &chosenFilter);
    if (!path.isEmpty()) disks_->OpenImageFile(path);
  } else if (name == "BtnPrev") {
    const int page = CurrentPage();
    // Prev goes from the disk page to the start page, from the file-type page to the disk page,
    // and from the results page to the disk page unless the scan started on the file-type page.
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
      // The scan runs only if its button could be pressed; otherwise a message is shown.
      if (scan && scan->isVisible() && scan->isEnabled()) scan->click();
      else ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0234"));
    }
  }
}

// Example: a button reading "Load image…" gives "Load image"; a control that is not a button gives
// an empty string.
QString CMainWnd::PlainTextOf(QWidget* control) {
  auto* button = qobject_cast<QAbstractButton*>(control);
  return button ? button->text().remove("…").trimmed() : QString();
}

void CMainWnd::OnSelectChanged(QWidget* sender) {
  // The filters see the notice first and report whether it was one of their boxes.
  if (filters_->OnSelectChanged(sender)) return;
  if (auto* box = qobject_cast<QCheckBox*>(sender); box && box->objectName() == "ChkAllListSel") {
    results_->TickAllRows(box->isChecked());
    return;
  }
  auto* tab = qobject_cast<QToolButton*>(sender);
  // Unchecking a tab also sends "selectchanged"; only the tab that became checked changes the
  // page.
  if (!tab || !tab->isChecked()) return;
  if (tab->objectName() == "TabScan") ShowPage(kPageDisks);
  else if (tab->objectName() == "TabFileType") ShowPage(kPageFileTypes);
  else if (tab->objectName() == "TabRecover") ShowResultsForFilters();
}

void CMainWnd::OnHot(QWidget* sender) {
  // Only a mode tile changes hoveredMode_; hovering anything else leaves the description as it is.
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
  // Other pages ignore Return.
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
  // Each description is written in turn to measure it, and then the hovered tile's is written
  // again. If no tile is hovered, the last tile's description stays.
  auto* info = FindControl<QLabel>("TxtMainInfo");
  auto describe = [&](const ModeButton& mode) {
    // The tile's caption in skin font markup, a line break, then its description.
    ui::SetSkinText(info, "{f 7}" + FindControl<QToolButton>(mode.name)->text() + "{/f}\n" + Msg(mode.descriptionKey));
  };
  int tallest = 0;
  for (const auto& mode : kModeButtons) {
    describe(mode);
    // Measured at the label's width at the time of the call, so the floor is set again whenever
    // the texts or the hover change.
    tallest = std::max(tallest, info->heightForWidth(info->width()));
  }
  info->setMinimumHeight(tallest);
  for (const auto& mode : kModeButtons)
    if (hoveredMode_ == mode.name) describe(mode);
}

void CMainWnd::ChooseMode(int scanMode, bool imageMode) {
  // The modes are stored first, because ShowPage reads imageMode_ to pick the buttons it shows.
  scanMode_ = scanMode;
  imageMode_ = imageMode;
  disks_->SetImageMode(imageMode);
  // An image is not imaged again: its group is hidden in image mode.
  if (QTreeWidgetItem* group = disks_->ImageGroupNode(false)) group->setHidden(imageMode_);
  ShowPage(kPageDisks);
  disks_->SelectDefaultNode();
}

// The page constants must match the order of the stacked widget's pages.
int CMainWnd::CurrentPage() const { return FindControl<QStackedWidget>("TabPage")->currentIndex(); }

void CMainWnd::ShowPage(int page) {
  FindControl<QStackedWidget>("TabPage")->setCurrentIndex(page);
  const bool onStart = page == kPageStart;
  // The step tabs are hidden on the start page.
  for (const char* tab : {"TabScan", "TabFileType", "TabRecover"}) FindControl(tab)->setVisible(!onStart);
  const std::pair<const char*, int> tabs[] = {{"TabScan", kPageDisks}, {"TabFileType", kPageFileTypes},
                                              {"TabRecover", kPageResults}};
  for (const auto& [name, tabPage] : tabs) {
    auto* tab = FindControl<QToolButton>(name);
    // Without the blocker, setChecked would come back as "selectchanged" and call ShowPage again.
    QSignalBlocker quiet(tab);
    tab->setChecked(tabPage == page);
  }
  // The later steps open once a scan has found something.
  const bool haveResults = results_ && results_->HasResults();
  // Example: before any scan, only the scan tab is enabled, apart from the tab of the page being
  // shown.
  FindControl("TabFileType")->setEnabled(haveResults || page == kPageFileTypes);
  FindControl("TabRecover")->setEnabled(haveResults || page == kPageResults);

  FindControl("ToolBtn")->setVisible(!onStart);
  // An image file is not offered as a source in image mode.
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
  // Focusing the described tile keeps the keyboard highlight, OnReturn and the description on the
  // same tile.
  if (onStart) FindControl(hoveredMode_)->setFocus(Qt::OtherFocusReason);
}

// Rewrites every text in the current language; runs at "windowinit" and after each language
// change.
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
  // The node texts are written again and the details of the selected disk are shown again, in the
  // new language.
  disks_->RewriteNodeTexts();
  disks_->OnDiskSelected(diskList_->currentItem());
}

// Only the page on show is written here; ShowPage writes the others when they appear.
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
  // Texts are applied only after the language is switched, so they read the new one.
  ui::GetLanguageManager().SetLanguage(name);
  ApplyTexts();
}

void CMainWnd::OnDiskDoubleClick(QTreeWidgetItem* node) {
  // A node with children opens or closes; a leaf starts a scan, except in image mode.
  if (!node) return;
  if (node->childCount() > 0) {
    node->setExpanded(!node->isExpanded());
    return;
  }
  if (!imageMode_) StartScan();
}

void CMainWnd::OnTimer(QWidget* sender, int timerId) {
  // The timer is stopped before the refill, so each device event refills the list once.
  KillTimer(sender, timerId);
  disks_->FillDiskList(timerId == kTimerArrival ? CDiskPage::kFillArrived : CDiskPage::kFillRemoved);
}

void CMainWnd::ForgetLastScan() {
  // Only targets still in the disk page's list have their engine reset; any others are skipped.
  for (ScanTarget* target : lastScanned_)
    if (std::any_of(disks_->targets().begin(), disks_->targets().end(), [target](const auto& t) { return t.get() == target; }))
      target->engine.reset();  // closes the scan log before its folder goes
  // The history entries of the last scan are removed once their logs are closed.
  for (const std::u16string& folder : lastHistoryFolders_) ScanHistory::Instance().RemoveHistoryEntry(folder);
  lastScanned_.clear();
  lastHistoryFolders_.clear();
  // The preview and the results are cleared with the scan they came from.
  preview_->ShowRecord(nullptr, nullptr);
  preview_->EndPlayers();
  results_->Clear();
}

// Selecting a row previews its file; a cleared list clears the box.
void CMainWnd::OnFileSelected(const QModelIndex& index) {
  // An invalid index gives no record, which clears the preview.
  const FileEntryRecord* record = index.isValid() ? results_->fileModel()->RecordAt(index.row()) : nullptr;
  preview_->ShowRecord(record, record ? EngineOfEntry(disks_->targets(), *record) : nullptr);
}

void CMainWnd::StartScan() {
  if (!disks_->diskSelected() || !diskList_->currentItem()) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0505"));
    return;
  }
  const std::vector<ScanTarget*> targets = disks_->TargetsOfNode(diskList_->currentItem());
  if (targets.empty()) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0505"));
    return;
  }
  // If the targets cannot be opened, no scan starts and the last scan is kept.
  if (!disks_->OpenForReading(targets)) return;
  // Stored before the scan, for BtnPrev on the results page.
  scanFromFileTypePage_ = CurrentPage() == kPageFileTypes;
  // The previous scan's engines, history and results go before the new scan starts.
  ForgetLastScan();

  disks_->SetScanRunning(true);
  CScanProcessWnd scan(this, targets, scanMode_ == kScanDeep ? pellmoor::kScanDeep : pellmoor::kScanQuick);
  // Stays failed if the scan window cannot be created.
  int result = ui::kResultFailed;
  if (scan.Create()) result = scan.ShowModal();
  disks_->SetScanRunning(false);
  // The targets and notes are recorded even when the scan failed, so the next ForgetLastScan
  // clears them too.
  lastScanned_ = targets;
  lastHistoryFolders_ = scan.historyFolders();
  lastScanStopped_ = scan.stopped();
  lastScanPercent_ = scan.lastPercent();
  lastScanNotes_ = scan.notes();
  if (result == ui::kResultFailed) {
    // Another process holds the source's lock: this window does not wait for it.
    if (scan.failure() == OpenFailure::kSourceBusy) {
      QStringList names;
      // Example: two busy targets are named "A, B" in one warning.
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
  // Only targets whose engine is still set are listed; if none is, the page stays as it is.
  std::vector<ScanTarget*> scanned;
  for (ScanTarget* target : lastScanned_)
    if (target->engine) scanned.push_back(target);
  if (scanned.empty()) return;
  results_->Clear();
  // Kept so that ShowResultsForFilters can tell whether the filters have changed since this
  // listing.
  listedFilter_ = BuildListFilter(filters_->Selection().ListedExtensions());
  // The type tree gets rules for every extension, while the listing uses only the listed ones.
  results_->SetTypeRules(TypeTreeRules(filters_->Selection().Extensions()));
  CSearchProcessWnd listing(this, scanned, listedFilter_);
  if (!listing.Create()) return;
  listing.ShowModal();
  // A stopped listing still shows what it had listed.
  std::vector<FileEntryRecord> found = listing.TakeResults();
  bool otherDropped = false;
  // The mark is set if the entry count of any target drops "other" files.
  for (ScanTarget* target : scanned) otherDropped |= OtherListingDropped(target->engine->GetEntryCount());
  // The folder path of an entry comes from the engine of its target.
  results_->SetResults(std::move(found), otherDropped, [this](const FileEntryRecord& entry) {
    IFileRecoveryParse* engine = EngineOfEntry(disks_->targets(), entry);
    if (!engine) return QString();
    return QString::fromStdU16String(EntryFolderPath(*engine, entry));
  });
  QStringList note;
  // The note holds one line for a stopped scan (its percent) or an empty result (the target
  // names), then the unreadable sector count and each rebuild note. With none of these, it is
  // empty.
  if (lastScanStopped_) {
    note << Msg("MSG0819").arg(lastScanPercent_);
  } else if (!results_->HasResults()) {
    QStringList names;
    for (ScanTarget* target : scanned) names << TargetDisplayName(*target);
    note << Msg(scanMode_ == kScanDeep ? "MSG0822" : "MSG0820").arg(names.join(QStringLiteral(", ")));
  }
  // What the scan could not read, and what its rebuilds had to leave out.
  if (lastScanNotes_.unreadableSectors) note << Msg("MSG0824").arg(lastScanNotes_.unreadableSectors);
  for (const ScanNote& rebuildNote : lastScanNotes_.rebuildNotes) note << ScanNoteMessage(rebuildNote);
  results_->SetScanNote(note.join(QLatin1Char('\n')));
  ShowPage(kPageResults);
}

// The results page after the file-type page: filters changed since the
// listing list the last scan again with the new ones.
void CMainWnd::ShowResultsForFilters() {
  // Example: unticking a group shrinks the listed extensions, the rebuilt filter differs from
  // listedFilter_, and the last scan is listed again; with unchanged filters the results page is
  // only shown.
  const bool scanned = std::any_of(lastScanned_.begin(), lastScanned_.end(),
                                   [](const ScanTarget* target) { return target->engine != nullptr; });
  if (scanned && BuildListFilter(filters_->Selection().ListedExtensions()) != listedFilter_) OnScanFinished();
  else ShowPage(kPageResults);
}

void CMainWnd::StartRecovery() {
  // Returns silently when nothing is ticked.
  if (!results_ || results_->checked().count() == 0) return;
  const QString title = Msg("MSG0806");
  // The dialog opens where the last recovery went, else in the home folder
  // (never in the folder the program happened to be started from).
  QString start = outputFolder_;
  if (start.isEmpty()) start = ui::GetLanguageManager().UserChoice(kRecoveryChoices, kOutputFolderChoice);
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  // When the chooseFolder_ hook is set, it replaces the dialog.
  QString folder = chooseFolder_ ? chooseFolder_(title)
                                 : QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  // Example: "/media/usb/" becomes "/media/usb", while a single "/" is kept.
  if (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  // Kept for this run and saved for the next one.
  outputFolder_ = folder;
  ui::GetLanguageManager().SetUserChoice(kRecoveryChoices, kOutputFolderChoice, folder);
  const std::vector<const FileEntryRecord*> ticked = results_->TickedInOrder();
  // Example: ticked files of 1, 2 and 4 MB need 7 MB.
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
  // Every target is passed, so that each ticked entry can be read from its own target.
  std::vector<ScanTarget*> all;
  for (const auto& target : disks_->targets()) all.push_back(target.get());
  // The tick of "ChkKeepFolders" picks the layout: a folder tree or folders by category.
  const RecoveryLayout layout = FindControl<QCheckBox>("ChkKeepFolders")->isChecked()
                                    ? RecoveryLayout::kFolderTree
                                    : RecoveryLayout::kCategoryFolders;
  CRecoverProcessWnd recovery(this, ticked, all, folder, layout);
  if (recovery.Create()) recovery.ShowModal();
}

void CMainWnd::CreateImage() {
  QTreeWidgetItem* node = diskList_->currentItem();
  const std::vector<ScanTarget*> targets = disks_->TargetsOfNode(node);
  // Refused with no disk selected, no targets, or an image as the source.
  if (!disks_->diskSelected() || targets.empty() || targets.front()->isImage) {
    ui::ShowMessageBox(ui::kMessageInformation, this, Msg("MSG0216"));
    return;
  }
  // Only the first target is opened and copied.
  if (!disks_->OpenForReading({targets.front()})) return;
  // A node with no target of its own stands for the whole disk.
  const bool wholeDisk = !TargetOf(node);
  const VolumeInfo& v = targets.front()->volume;
  ImageSource source;
  source.wholeDisk = wholeDisk;
  QString proposed;
  if (wholeDisk) {
    source.devicePath = AreaDevicePath(v, true);
    // Example: 1,000,000 sectors of 512 bytes are 512,000,000 bytes.
    source.bytes = v.diskSectors * v.sectorSize;
    proposed = QString::fromStdString(v.diskName);
  } else {
    source.devicePath = AreaDevicePath(v, false);
    source.bytes = v.length * v.sectorSize;
    // Names the partition's device file, its file system (or a fallback message when it has none)
    // and its size.
    proposed = QStringLiteral("%1 (%2, %3)")
                   .arg(QFileInfo(QString::fromStdString(v.devicePath)).fileName(),
                        v.fileSystemName.empty() ? Msg("MSG0237") : QString::fromStdU16String(v.fileSystemName),
                        LocalSizeText(source.bytes));
  }
  QString path = proposed + ".img";
  // Loops until a path is accepted or the dialog is cancelled; each refusal shows its message and
  // the dialog opens again with the last path.
  for (;;) {
    path = chooseSavePath_ ? chooseSavePath_(path)
                           : QFileDialog::getSaveFileName(this, PlainTextOf(FindControl("BtnCreateImage")), path,
                                                          Msg("MSG0232") + " (*.img)");
    if (path.isEmpty()) return;
    // Example: "disk" becomes "disk.img", while "disk.IMG" is kept as it is.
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
  // A whole disk is copied with start and length both 0.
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
  // Once accepted, the image is added as a target in deep mode, selected and scanned.
  ChooseMode(kScanDeep, false);
  disks_->AddImageTarget(path);
  disks_->OnDiskSelected(diskList_->currentItem());
  StartScan();
}

void CMainWnd::RaiseFromOtherInstance() {
  // A minimized window is restored; otherwise it is only shown.
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void CMainWnd::closeEvent(QCloseEvent* event) {
  // Ends the window with result 0 and lets the close go ahead.
  done(0);
  event->accept();
}

}  // namespace pellmoor::app
