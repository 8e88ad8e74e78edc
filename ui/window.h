#pragma once
// A window built from a skin file: the Qt Designer XML under the name the
// window uses ("xml/skin.xml", "xml/MessageBox_Error.xml", ...), compiled
// into the program and loaded with QUiLoader. Controls are found by object
// name. Qt's signals arrive at Notify() as string notifications with the
// sender control, so window logic can be driven (and tested) by sending
// notifications directly:
//
//   "windowinit"        the window is shown for the first time
//   "click"             a push or tool button was pressed
//   "selectchanged"     a check box, radio button, checkable button or combo box changed
//   "onhot"             the pointer entered a button
//   "itemselect"        the current item of a tree changed (item: the new one)
//   "itemexpand"        a tree node was expanded or collapsed
//   "list_check_click"  an item's check box was clicked (item, column)
//   "list_item_dbclick" an item was double-clicked (item)
//   "headerclick"       a header section was clicked (column; sender: the tree)
//   "timer"             a control timer fired (timerId; sender: the control)

#include <QDialog>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <map>
#include <utility>

class QAbstractItemView;
class QTreeWidgetItem;
class QTimerEvent;

namespace pellmoor::ui {

struct TNotifyUI {
  QString type;
  QWidget* sender = nullptr;
  QTreeWidgetItem* item = nullptr;  // for the item notifications
  int column = -1;                  // list_check_click, headerclick
  int timerId = -1;                 // timer
  QModelIndex index;                // the item notifications of model views
};

// Loads a skin file from the compiled-in skin; nullptr when it is missing
// or broken (the reason goes to the log).
QWidget* LoadSkinFile(const QString& skinFile, QWidget* parent);

// Ticks or unticks an item's check box without a "list_check_click"
// notification (which stands for the user's click).
void SetItemCheckState(QTreeWidgetItem* item, int column, Qt::CheckState state);

// Modal results of the progress windows and message boxes.
enum WindowResult : int { kResultOk = 1, kResultCancel = 2, kResultFailed = 3 };

class CWindowWnd : public QDialog {
  Q_OBJECT

 public:
  explicit CWindowWnd(QWidget* parent = nullptr);

  // Builds the window's content from the skin file. False when it cannot be loaded.
  bool CreateFromSkin(const QString& skinFile);

  QWidget* FindControl(const QString& name) const;
  template <typename T>
  T* FindControl(const QString& name) const {
    return qobject_cast<T*>(FindControl(name));
  }

  // Delivers a notification as if the control had sent it.
  void SendNotify(const TNotifyUI& msg);
  void SendNotify(const QString& type, QWidget* sender);

  // Runs the window modally; returns the result given to Close().
  int ShowModal();
  void Close(int result);

  // Control timers: "timer" notifications with the control as sender and the
  // id, every `ms` milliseconds until killed. Setting a running timer restarts it.
  void SetTimer(QWidget* control, int timerId, int ms);
  void KillTimer(QWidget* control, int timerId);
  bool IsTimerRunning(QWidget* control, int timerId) const;

  // Connects the signals of controls added after CreateFromSkin (buttons the
  // window builds itself, items' trees).
  void ConnectControl(QWidget* control);
  // A model view ("FileList" as a QTreeView) tells "itemselect" through its
  // selection model, which setModel replaces: call this after each setModel.
  void ConnectSelection(QAbstractItemView* view);

 protected:
  virtual void Notify(TNotifyUI& msg) = 0;
  // Escape closes with 1 unless a window decides otherwise; Return closes nothing.
  virtual void OnEscape() { Close(kResultOk); }
  // Return: nothing by default; a window with a default choice takes it.
  virtual void OnReturn() {}

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;

 private:
  void ConnectControls(QWidget* root);

  bool initialised_ = false;
  std::map<std::pair<QWidget*, int>, int> timers_;     // (control, id) -> Qt timer id
  std::map<int, std::pair<QPointer<QWidget>, int>> timerOwners_;
};

}  // namespace pellmoor::ui
