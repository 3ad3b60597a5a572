// The modeless "Log" window: the protocol in a read-only text box, "Clear", "Save", OK; an
// "English" toggle for the language it is shown in (Russian while it is up; remembered between
// runs), and "Export English..." (the text box's context menu, Ctrl+E) for the English rendering
// as a UTF-8 file.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstddef>
#include <optional>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/MoveFollower.h"
#include "app/logview/LogFilterBar.h"
#include "app/logview/LogTextView.h"
#include "model/Simulator.h"

class QAction;
class QToolButton;

namespace vantrel {

class SessionModel;

// It shows the session model's protocol: refreshed when a step, a move or a "Clear" changed it
// (a line written between steps shows with the next step), sends "Clear" as a command, and a
// double-click moves to the step of the line's block.
class LogDialog : public QDialog, public MoveFollower {
  Q_OBJECT
 public:
  LogDialog(SessionModel& model, QWidget* owner);

  LogTextView* textView() const { return view_; }
  // The toggles that choose which kinds of lines are shown and searched.
  LogFilterBar* filterBar() const { return filters_; }
  // The control with this id, as the class its kind makes (checked; see BuiltDialog).
  template <class W = QWidget>
  W* control(int id) const {
    return ui_.control<W>(id);
  }
  // The language toggle: down for English, up for Russian.
  QToolButton* englishButton() const { return english_; }
  // "Export English...", in the text box's context menu and on Ctrl+E.
  QAction* exportEnglishAction() const { return exportEnglish_; }
  bool english() const;

  // The text box shows the whole protocol as it is now: at once up to a few milliseconds'
  // reading, the rest in slices from the event loop.
  void RefreshText();
  // The same, scrolled to its end (once all of it is read): the moment the model shows.
  void ShowEnd();
  static constexpr int kRefreshMs = 10;

  // MoveFollower: after a jump forward the text box reads the text up to the moment reached.
  bool CatchUp(int ms) override;
  std::uint64_t CatchUpDone() const override { return view_->shownBytes(); }
  std::uint64_t CatchUpTotal() const override { return view_->protocolBytes(); }

  // Hiding keeps the place and size the window had; the next show puts it there again.
  void setVisible(bool visible) override;

 signals:
  // The window was shown or hidden, however that happened.
  void visibilityChanged();
  // The language the protocol is shown in was switched.
  void languageChanged(bool english);

 public slots:
  void OnClear();
  void OnSave();
  // Saves the protocol's bytes to path; a failure is reported in an error box naming the file.
  bool SaveTo(const QString& path);
  void OnExportEnglish();
  // Writes the English rendering of the whole protocol to path as UTF-8 lines ending in LF,
  // by the same atomic save; a failure is reported as for Save.
  bool ExportEnglishTo(const QString& path);
  // Shows the protocol in English or Russian and remembers the choice.
  void setEnglish(bool english);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The text box takes what the window grows beyond its template size; the row of buttons
  // stays under it, centred.
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnModelChanged(unsigned changes);
  void PutCursorAtEnd();

  SessionModel& model_;
  LogTextView* view_ = nullptr;
  LogFilterBar* filters_ = nullptr;
  QToolButton* english_ = nullptr;
  QAction* exportEnglish_ = nullptr;
  bool settingsWarned_ = false;
  BuiltDialog ui_;
  QSize templateSize_;
  struct Placed {
    QWidget* widget;
    QRect atTemplateSize;
  };
  std::vector<Placed> buttonRow_;
  QRect viewAtTemplateSize_;
  QRect filtersAtTemplateSize_;
  // Where the window was when it was last hidden; invalid before the first hide.
  QRect keptGeometry_;
  bool endWanted_ = false;  // the cursor goes to the end once the text is read
  // The line a double-click asked for, shown once its long move is over.
  std::optional<std::size_t> pendingOffset_;
};

}  // namespace vantrel
