// The modeless "Log" window: the protocol in a read-only text box, "Clear", "Save", OK.
#pragma once

#include <QDialog>
#include <QRect>
#include <vector>

#include "app/DialogBuilder.h"
#include "app/logview/LogFilterBar.h"
#include "app/logview/LogTextView.h"
#include "model/Simulator.h"

namespace vantrel {

class LogDialog : public QDialog {
  Q_OBJECT
 public:
  LogDialog(Simulator& sim, QWidget* owner);

  LogTextView* textView() const { return view_; }
  // The toggles that choose which kinds of lines are shown and searched.
  LogFilterBar* filterBar() const { return filters_; }
  // The control with this id, as the class its kind makes (checked; see BuiltDialog).
  template <class W = QWidget>
  W* control(int id) const {
    return ui_.control<W>(id);
  }

  // The text box shows the whole protocol as it is now.
  void RefreshText();

  // Hiding keeps the place and size the window had; the next show puts it there again.
  void setVisible(bool visible) override;

 signals:
  // The window was shown or hidden, however that happened.
  void visibilityChanged();

 public slots:
  void OnClear();
  void OnSave();
  // Saves the protocol's bytes to path; a failure is reported in an error box naming the file.
  bool SaveTo(const QString& path);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The text box takes what the window grows beyond its template size; the row of buttons
  // stays under it, centred.
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Simulator& sim_;
  LogTextView* view_ = nullptr;
  LogFilterBar* filters_ = nullptr;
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
};

}  // namespace vantrel
