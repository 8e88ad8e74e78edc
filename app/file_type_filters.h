#pragma once
// The file-type filters on screen: the file-type page's groups of format
// boxes ("FileTypePhoto" ... "FileTypeOther" in "FileTypeArea") and the start
// page's category row ("ChkRecoverAll", "ChkPhoto" ... "ChkOther" and
// "BtnStart" in "CategoryArea"). A category box ticks every format of its
// group and shows ticked, partly ticked or not as its formats are.

#include <QObject>
#include <map>
#include <vector>

#include "app/workflow/type_filters.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QPushButton;

namespace pellmoor::ui {
class CWindowWnd;
}

namespace pellmoor::app {

class CFileTypeFilters : public QObject {
  Q_OBJECT

 public:
  // Builds the boxes into the two areas of the window's skin.
  CFileTypeFilters(ui::CWindowWnd* window, QWidget* fileTypeArea, QWidget* categoryArea);

  // "selectchanged" of a category box; false when the sender is none of them.
  bool OnSelectChanged(QWidget* sender);
  void ApplyTexts();

  const TypeFilterSelection& Selection() const { return selection_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct GroupGrid {
    QGridLayout* grid;
    std::vector<QCheckBox*> boxes;
  };
  struct CategoryBox {
    QCheckBox* box;
    int category;  // a FileCategory, or kAllCategories for "ChkRecoverAll"
    const char* titleKey;
    const char* descriptionKey;
  };
  static constexpr int kAllCategories = -1;

  void BuildFileTypePage(QWidget* area);
  void BuildCategoryRow(QWidget* area);
  void OnOptionToggled(QCheckBox* box, bool ticked);
  void LayOutOptions();  // as many columns as the page is wide
  void ShowSelection();  // every box and "BtnStart" as the selection is

  ui::CWindowWnd* window_;
  TypeFilterSelection selection_ = TypeFilterSelection::All();
  std::map<QCheckBox*, const FilterOption*> optionBoxes_;
  std::vector<GroupGrid> grids_;
  QScrollArea* scroll_ = nullptr;
  QObject* viewport_ = nullptr;  // the scroll area's viewport, whose resizes relay the options
  int columns_ = 0;
  std::vector<CategoryBox> categoryBoxes_;
  QLabel* categoryTitle_ = nullptr;
  QPushButton* startButton_ = nullptr;
};

}  // namespace pellmoor::app
