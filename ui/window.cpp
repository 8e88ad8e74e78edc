/*
 * Builds dialogs from compiled-in Qt Designer files and turns the signals of their controls into
 * TNotifyUI messages for the subclass's Notify. CreateFromSkin loads the file, places its widget
 * in the dialog and connects every control under it, marking each with a property so that later
 * ConnectControl calls skip it. Key, show, close and timer events reach Notify or the virtual
 * handlers in the same way. Control timers live in two maps, from (control, id) to Qt timer id and
 * back. Tree check states are kept in a private item role so programmatic ticks can be told from
 * clicks.
 */
#include "ui/window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimerEvent>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUiLoader>
#include <QVBoxLayout>
#include <QtDebug>

namespace pellmoor::ui {

QWidget* LoadSkinFile(const QString& skinFile, QWidget* parent) {
  QFile file(":/skin/" + skinFile);
  if (!file.open(QIODevice::ReadOnly)) {
    qWarning() << "skin file missing:" << skinFile;
    return nullptr;
  }
  QUiLoader loader;
  QWidget* widget = loader.load(&file, parent);
  if (!widget) qWarning() << "skin file" << skinFile << "cannot be loaded:" << loader.errorString();
  return widget;
}

namespace {
// Item role holding the check state last seen, so the itemChanged handler can tell a changed tick
// from any other change to the item.
constexpr int kLastCheckStateRole = Qt::UserRole + 100;
}

void SetItemCheckState(QTreeWidgetItem* item, int column, Qt::CheckState state) {
  {
    // Storing the state would itself emit itemChanged, so signals are blocked for it; when
    // setCheckState then emits, the handler finds the state equal to the stored one and sends
    // nothing.
    QSignalBlocker quiet(item->treeWidget());
    item->setData(column, kLastCheckStateRole, static_cast<int>(state));
  }
  item->setCheckState(column, state);
}

CWindowWnd::CWindowWnd(QWidget* parent) : QDialog(parent) {}

bool CWindowWnd::CreateFromSkin(const QString& skinFile) {
  QWidget* content = LoadSkinFile(skinFile, this);
  if (!content) return false;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content);
  // The skin's own size, title and name become the window's.
  setObjectName(content->objectName());
  if (!content->windowTitle().isEmpty()) setWindowTitle(content->windowTitle());
  resize(content->size());
  ConnectControls(content);
  return true;
}

QWidget* CWindowWnd::FindControl(const QString& name) const {
  // Searches all descendants by object name and returns the first match or nullptr; the typed
  // overload also gives nullptr for a control of another type.
  return findChild<QWidget*>(name);
}

void CWindowWnd::SendNotify(const TNotifyUI& msg) {
  TNotifyUI copy = msg;
  Notify(copy);
}

void CWindowWnd::SendNotify(const QString& type, QWidget* sender) {
  TNotifyUI msg;
  msg.type = type;
  msg.sender = sender;
  Notify(msg);
}

int CWindowWnd::ShowModal() { return exec(); }

void CWindowWnd::Close(int result) { done(result); }

void CWindowWnd::ConnectSelection(QAbstractItemView* view) {
  QItemSelectionModel* model = view->selectionModel();
  if (!model) return;
  // Unique connections do not work with lambdas: the model itself remembers
  // that it is connected, and the mark goes with it when setModel replaces it.
  static constexpr char kConnectedMark[] = "pellmoorItemSelectConnected";
  if (model->property(kConnectedMark).toBool()) return;
  model->setProperty(kConnectedMark, true);
  connect(model, &QItemSelectionModel::currentChanged, this,
          [this, view](const QModelIndex& current) {
            TNotifyUI msg{"itemselect", view};
            msg.index = current;
            Notify(msg);
          });
}

void CWindowWnd::SetTimer(QWidget* control, int timerId, int ms) {
  // Killing first makes a repeated SetTimer restart the timer and keeps one entry per (control,
  // id) in both maps.
  KillTimer(control, timerId);
  const int qtId = startTimer(ms);
  timers_[{control, timerId}] = qtId;
  // The reverse map lets timerEvent find the owner; its QPointer makes the sender nullptr once the
  // control has been destroyed.
  timerOwners_[qtId] = {control, timerId};
}

void CWindowWnd::KillTimer(QWidget* control, int timerId) {
  const auto it = timers_.find({control, timerId});
  if (it == timers_.end()) return;
  killTimer(it->second);
  timerOwners_.erase(it->second);
  timers_.erase(it);
}

bool CWindowWnd::IsTimerRunning(QWidget* control, int timerId) const {
  return timers_.count({control, timerId}) != 0;
}

void CWindowWnd::timerEvent(QTimerEvent* event) {
  const auto it = timerOwners_.find(event->timerId());
  // Timers not started through SetTimer go on to QDialog; control timers repeat until KillTimer.
  if (it == timerOwners_.end()) return QDialog::timerEvent(event);
  TNotifyUI msg;
  msg.type = "timer";
  msg.sender = it->second.first;
  msg.timerId = it->second.second;
  Notify(msg);
}

void CWindowWnd::keyPressEvent(QKeyEvent* event) {
  // Return and Enter are consumed here, so QDialog's default-button handling never runs for them.
  switch (event->key()) {
    case Qt::Key_Escape:
      OnEscape();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OnReturn();  // never closes a window by itself
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

// QDialog calls reject for Escape and for a close request from the title bar, so both reach
// OnEscape; a window whose OnEscape does not call Close stays open.
void CWindowWnd::reject() { OnEscape(); }

void CWindowWnd::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Hiding and showing the window again sends no second windowinit.
  if (initialised_) return;
  initialised_ = true;
  SendNotify("windowinit", this);
}

bool CWindowWnd::eventFilter(QObject* watched, QEvent* event) {
  // A button the keyboard moves to is as "hot" as one the mouse points at.
  if (event->type() == QEvent::Enter || event->type() == QEvent::FocusIn)
    if (auto* button = qobject_cast<QAbstractButton*>(watched)) SendNotify("onhot", button);
  return QDialog::eventFilter(watched, event);
}

void CWindowWnd::ConnectControls(QWidget* root) {
  ConnectControl(root);
  for (QWidget* child : root->findChildren<QWidget*>()) ConnectControl(child);
}

void CWindowWnd::ConnectControl(QWidget* control) {
  // The property mark lets a control be passed any number of times and still be connected once.
  if (control->property("pellmoorConnected").toBool()) return;
  control->setProperty("pellmoorConnected", true);
  if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    // A push button that is not checkable never closes the dialog on Return.
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
    button->installEventFilter(this);
    // Every toggle reports selectchanged, so an exclusive radio group sends one message for the
    // button turned off and one for the button turned on.
    if (button->isCheckable() || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
      connect(button, &QAbstractButton::toggled, this, [this, button] { SendNotify("selectchanged", button); });
    else
      connect(button, &QAbstractButton::clicked, this, [this, button] { SendNotify("click", button); });
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { SendNotify("selectchanged", combo); });
  } else if (auto* view = qobject_cast<QAbstractItemView*>(control);
             view && !qobject_cast<QTreeWidget*>(control)) {
    connect(view, &QAbstractItemView::doubleClicked, this, [this, view](const QModelIndex& index) {
      TNotifyUI msg{"list_item_dbclick", view};
      msg.index = index;
      msg.column = index.column();
      Notify(msg);
    });
    if (auto* treeView = qobject_cast<QTreeView*>(view)) {
      treeView->header()->setSectionsClickable(true);
      connect(treeView->header(), &QHeaderView::sectionClicked, this, [this, view](int column) {
        TNotifyUI msg{"headerclick", view, nullptr, column};
        Notify(msg);
      });
    }
    ConnectSelection(view);
  } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
    connect(tree, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem* item) {
      TNotifyUI msg{"itemselect", tree, item};
      Notify(msg);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree](QTreeWidgetItem* item, int column) {
      TNotifyUI msg{"list_item_dbclick", tree, item, column};
      Notify(msg);
    });
    auto expand = [this, tree](QTreeWidgetItem* item) {
      TNotifyUI msg{"itemexpand", tree, item};
      Notify(msg);
    };
    // Both directions send itemexpand; item->isExpanded() tells which one happened.
    connect(tree, &QTreeWidget::itemExpanded, this, expand);
    connect(tree, &QTreeWidget::itemCollapsed, this, expand);
    // Only a change of the check state counts as a check click.
    connect(tree, &QTreeWidget::itemChanged, this, [this, tree](QTreeWidgetItem* item, int column) {
      const QVariant state = item->data(column, Qt::CheckStateRole);
      const QVariant last = item->data(column, kLastCheckStateRole);
      // Items without a check box are skipped, and an equal stored state means a text change or a
      // SetItemCheckState tick. With nothing stored yet, a state first set by setCheckState
      // directly is reported as a click. The setData below emits itemChanged again, which returns
      // here because the two states now match.
      if (!state.isValid() || (last.isValid() && state.toInt() == last.toInt())) return;
      item->setData(column, kLastCheckStateRole, state);
      TNotifyUI msg{"list_check_click", tree, item, column};
      Notify(msg);
    });
    tree->header()->setSectionsClickable(true);
    connect(tree->header(), &QHeaderView::sectionClicked, this, [this, tree](int column) {
      TNotifyUI msg{"headerclick", tree, nullptr, column};
      Notify(msg);
    });
  }
}

}  // namespace pellmoor::ui
