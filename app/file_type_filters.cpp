/*
 * Builds the window's two file-type choosers and keeps both in step with one shared selection_.
 * The type page shows every FilterGroup as a group box of option check boxes, laid out in as many
 * columns as the viewport width allows. The category row holds an All box and one box per
 * category. Ticking an option updates selection_ directly. A category box instead sends a
 * selectchanged notification to the window, and OnSelectChanged applies it when that box is passed
 * as sender. Both paths end in ShowSelection, which redraws every box from selection_ with signals
 * blocked and enables Start only when something is ticked.
 */
#include "app/file_type_filters.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "app/language_text.h"
#include "ui/skin_text.h"
#include "ui/window.h"

namespace pellmoor::app {

namespace {

constexpr char kExtensionsProperty[] = "extensions";
constexpr int kMinOptionColumns = 2;
constexpr int kMaxOptionColumns = 8;
constexpr int kOptionSpacing = 16;
constexpr int kGroupPadding = 12;  // a group box's frame and inner margin on each side
// The option for files of no known type is named in the user's language.
constexpr char kOtherOptionKey[] = "MSG0603";

// A click on a partly ticked category box ticks the whole category; a
// click never makes a box partly ticked.
class CategoryCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// The UTF-8 bytes are passed with their explicit length, so the view need not end with a null.
QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

// Either area may be null, and the matching part is then not built. ShowSelection still runs, so
// any boxes that were built start in the state of the selection.
CFileTypeFilters::CFileTypeFilters(ui::CWindowWnd* window, QWidget* fileTypeArea, QWidget* categoryArea)
    : QObject(window), window_(window) {
  if (fileTypeArea) BuildFileTypePage(fileTypeArea);
  if (categoryArea) BuildCategoryRow(categoryArea);
  ShowSelection();
}

void CFileTypeFilters::BuildFileTypePage(QWidget* area) {
  auto* outer = new QVBoxLayout(area);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(area);
  scroll_->setObjectName("FileTypeScroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  // The horizontal bar is off because LayOutOptions fits the column count to the viewport width.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);

  auto* content = new QWidget(scroll_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(10);
  for (const FilterGroup& group : FilterGroups()) {
    auto* box = new QGroupBox(content);
    box->setObjectName(Text(group.name));
    GroupGrid grid{new QGridLayout(box), {}};
    grid.grid->setHorizontalSpacing(kOptionSpacing);
    grid.grid->setVerticalSpacing(4);
    for (const FilterOption& option : group.options) {
      auto* check = new QCheckBox(box);
      // The option's extensions are stored on the box as a property. The full caption becomes its
      // tooltip.
      check->setProperty(kExtensionsProperty, Text(option.extensions));
      check->setText(Text(CaptionName(option.caption)));
      check->setToolTip(Text(option.caption));
      grid.boxes.push_back(check);
      // The map points at options inside FilterGroups(), which must outlive these boxes at the
      // same addresses.
      optionBoxes_[check] = &option;
      // The box is captured, so the handler knows which option changed without asking for the
      // sender.
      connect(check, &QCheckBox::toggled, this, [this, check](bool ticked) { OnOptionToggled(check, ticked); });
    }
    grids_.push_back(grid);
    column->addWidget(box);
  }
  column->addStretch(1);
  scroll_->setWidget(content);
  viewport_ = scroll_->viewport();
  // Resizes of the viewport re-run LayOutOptions through eventFilter, so the column count follows
  // the page's width.
  viewport_->installEventFilter(this);
  LayOutOptions();
}

bool CFileTypeFilters::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes are looked at: other events also arrive while the page is
  // being destroyed, when the scroll area must no longer be called.
  if (event->type() == QEvent::Resize && watched == viewport_) LayOutOptions();
  return QObject::eventFilter(watched, event);
}

// Columns of one width in every group, so that the groups line up, and as
// many as fit: the page never needs a sideways scroll.
void CFileTypeFilters::LayOutOptions() {
  // The option for all other types sits alone in its group and takes what
  // its longer text needs.
  int widest = 0;
  for (const auto& [box, option] : optionBoxes_)
    if (option->extensions != kOtherExtension) widest = std::max(widest, box->sizeHint().width());
  const int frame = 2 * kGroupPadding + 8;
  const int room = scroll_->viewport()->width() - frame;
  // Adding one spacing to the room counts n boxes with n−1 gaps between them. E.g. a 700-pixel
  // viewport minus 32 leaves 668, and with the widest box at 150, 684 / 166 gives 4 columns,
  // always kept within 2 to 8.
  const int columns = std::clamp((room + kOptionSpacing) / (widest + kOptionSpacing), kMinOptionColumns,
                                 kMaxOptionColumns);
  // A resize that keeps the same count leaves the grids untouched.
  if (columns == columns_) return;
  columns_ = columns;
  for (GroupGrid& group : grids_) {
    for (QCheckBox* box : group.boxes) group.grid->removeWidget(box);
    // Columns up to kMaxOptionColumns are reset, which covers the stretch column that a wider
    // layout placed after its last column.
    for (int c = 0; c <= kMaxOptionColumns; ++c) {
      group.grid->setColumnMinimumWidth(c, 0);
      group.grid->setColumnStretch(c, 0);
    }
    for (std::size_t i = 0; i < group.boxes.size(); ++i)
      group.grid->addWidget(group.boxes[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    for (int c = 0; c < columns; ++c) group.grid->setColumnMinimumWidth(c, widest);
    group.grid->setColumnStretch(columns, 1);  // the columns keep their width; the rest stays empty
  }
}

void CFileTypeFilters::BuildCategoryRow(QWidget* area) {
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  auto* head = new QHBoxLayout();
  categoryTitle_ = new QLabel(area);
  categoryTitle_->setObjectName("TxtCategoryTitle");
  QFont bold = categoryTitle_->font();
  bold.setBold(true);
  categoryTitle_->setFont(bold);
  head->addWidget(categoryTitle_);
  head->addStretch(1);
  startButton_ = new QPushButton(area);
  startButton_->setObjectName("BtnStart");
  startButton_->setCursor(Qt::PointingHandCursor);
  head->addWidget(startButton_);
  layout->addLayout(head);
  window_->ConnectControl(startButton_);

  struct Row {
    const char* name;
    int category;
    const char* titleKey;
    const char* descriptionKey;
  };
  // Each entry pairs a box's object name with its category and with the message keys for its text
  // and its tooltip. kAllCategories marks the box that covers every group.
  const Row rows[] = {
      {"ChkRecoverAll", kAllCategories, "MSG1220", "MSG1212"},
      {"ChkPhoto", static_cast<int>(FileCategory::kPhoto), "MSG1221", "MSG1213"},
      {"ChkMusic", static_cast<int>(FileCategory::kAudio), "MSG1222", "MSG1214"},
      {"ChkOffice", static_cast<int>(FileCategory::kDocument), "MSG1223", "MSG1215"},
      {"ChkVideo", static_cast<int>(FileCategory::kVideo), "MSG1224", "MSG1216"},
      {"ChkArchive", static_cast<int>(FileCategory::kArchive), "MSG1225", "MSG1217"},
      {"ChkOther", static_cast<int>(FileCategory::kOther), "MSG1226", "MSG1218"},
  };
  auto* boxes = new QHBoxLayout();
  boxes->setSpacing(18);
  for (const Row& row : rows) {
    auto* box = new CategoryCheckBox(area);
    box->setObjectName(row.name);
    box->setCursor(Qt::PointingHandCursor);
    boxes->addWidget(box);
    categoryBoxes_.push_back({box, row.category, row.titleKey, row.descriptionKey});
    if (row.category == kAllCategories) {
      // "All" governs the others: set apart by a thin rule.
      auto* rule = new QFrame(area);
      rule->setFrameShape(QFrame::VLine);
      rule->setFrameShadow(QFrame::Plain);
      rule->setStyleSheet("color: rgba(0, 0, 0, 50);");
      boxes->addWidget(rule);
    }
    // Partly ticked and ticked are both "checked" to Qt's toggled signal, so
    // every change of state is told.
    connect(box, &QCheckBox::stateChanged, this, [this, box] { window_->SendNotify("selectchanged", box); });
  }
  boxes->addStretch(1);
  layout->addLayout(boxes);
}

bool CFileTypeFilters::OnSelectChanged(QWidget* sender) {
  for (const CategoryBox& entry : categoryBoxes_) {
    if (entry.box != sender) continue;
    // The box already holds its new state. Any state but unticked ticks every option of its
    // category, and the All box ticks or unticks every group.
    const bool tick = entry.box->checkState() != Qt::Unchecked;
    if (entry.category == kAllCategories) {
      for (const FilterGroup& group : FilterGroups()) selection_.TickGroup(group.category, tick);
    } else {
      selection_.TickGroup(static_cast<FileCategory>(entry.category), tick);
    }
    ShowSelection();
    return true;
  }
  // False tells the caller that the sender is not one of the category boxes.
  return false;
}

void CFileTypeFilters::OnOptionToggled(QCheckBox* box, bool ticked) {
  selection_.Tick(optionBoxes_.at(box), ticked);
  ShowSelection();
}

void CFileTypeFilters::ShowSelection() {
  for (const auto& [box, option] : optionBoxes_) {
    // Signals are blocked, so setting a box from selection_ does not call OnOptionToggled and
    // write the selection back.
    QSignalBlocker quiet(box);
    box->setChecked(selection_.IsTicked(option));
  }
  for (const CategoryBox& entry : categoryBoxes_) {
    std::size_t ticked = 0, total = 0;
    for (const FilterGroup& group : FilterGroups()) {
      if (entry.category != kAllCategories && static_cast<int>(group.category) != entry.category) continue;
      ticked += selection_.TickedInGroup(group.category);
      total += group.options.size();
    }
    QSignalBlocker quiet(entry.box);
    // E.g. 3 of 10 options ticked across a box's groups gives partly ticked. The All box sums
    // every group.
    entry.box->setCheckState(ticked == 0 ? Qt::Unchecked : ticked == total ? Qt::Checked : Qt::PartiallyChecked);
  }
  // startButton_ is null when the category row was not built.
  if (startButton_) startButton_->setEnabled(!selection_.Empty());
}

void CFileTypeFilters::ApplyTexts() {
  for (const FilterGroup& group : FilterGroups())
    if (auto* box = window_->FindControl<QGroupBox>(Text(group.name))) box->setTitle(Msg(group.captionKey));
  for (const auto& [box, option] : optionBoxes_) {
    // Only the option for other types takes its text from the language; the rest keep the captions
    // from the filter table.
    if (option->extensions != kOtherExtension) continue;
    box->setText(Msg(kOtherOptionKey));
    box->setToolTip(Msg("MSG1218"));
  }
  if (categoryTitle_) ui::SetSkinText(categoryTitle_, Msg("MSG1219"));
  if (startButton_) {
    // The button's text came from the language section just before.
    const QFontMetrics metrics = startButton_->fontMetrics();
    // The minimum width is the text's advance plus four average characters, so the button grows
    // with a longer translation.
    startButton_->setMinimumWidth(metrics.horizontalAdvance(startButton_->text()) + 4 * metrics.averageCharWidth());
  }
  for (const CategoryBox& entry : categoryBoxes_) {
    entry.box->setText(Msg(entry.titleKey));
    entry.box->setToolTip(Msg(entry.descriptionKey));
  }
}

}  // namespace pellmoor::app
