// The "Breakpoints" window: the session's breakpoints with their hit counts, a field to write
// one in, and buttons to add, change, enable or disable and delete them. Every change is made
// as a `break` or `unbreak` command of the session model, so the history records it and a saved
// session holds it. The window follows the model's `changed` signal, marks the breakpoint that
// last stopped a run (or was found going back), and says so in its status line and its title.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vantrel {

class SessionModel;

class BreakpointsWindow : public QWidget {
  Q_OBJECT
 public:
  // The columns of the list.
  enum Column { kMark, kCondition, kEvery, kHits };

  BreakpointsWindow(SessionModel& model, QWidget* parent);

  QTreeWidget* list() const { return list_; }
  QLineEdit* field() const { return field_; }
  QLabel* statusLine() const { return status_; }
  QString status() const;

  // Adds the breakpoint written as `COND [every N] [off]`, or changes the one with the same
  // condition. A bad one changes nothing and is named in the status line.
  bool Add(const QString& text);
  // Puts text in place of the breakpoint in row `row`.
  bool Change(int row, const QString& text);
  bool SetEnabled(int row, bool enabled);
  bool Remove(int row);
  bool RemoveAll();
  // The row of the breakpoint marked as the last that held; -1 for none.
  int markedRow() const;

  // Shows the model's breakpoints and what is said of the last hit.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool Make(const QString& command, const std::string& text, bool add);
  void OnModelChanged(unsigned changes);
  void OnItemChanged(int row, int column);
  QString HitText() const;

  SessionModel& model_;
  QTreeWidget* list_;
  QLineEdit* field_;
  QPushButton* add_;
  QPushButton* change_;
  QPushButton* remove_;
  QPushButton* removeAll_;
  QLabel* status_;
  QString error_;
  bool filling_ = false;
};

}  // namespace vantrel
