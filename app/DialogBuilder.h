// Makes Qt widgets from a dialog template: dialog units to pixels at base units 6 x 13, the
// dialog font, ids as object names, the tab order of the template.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "resources/Templates.h"

namespace vantrel {

// One dialog unit is 6/4 pixels across and 13/8 pixels down; each edge of a rectangle is
// rounded separately, so neighbouring controls keep meeting exactly.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
QRect DialogRectToPixels(int x, int y, int w, int h);
QSize DialogSizeToPixels(int w, int h);

// The dialog font: every caption of every template fits its control in it.
QFont DialogFont();
// The program's icon (resource 128: 16 and 32 px pictures).
QIcon AppIcon();
// One style everywhere (Fusion), so the dialogs' layout in dialog units looks the same on every
// desktop; the program, its tests and its tools all use it.
void UseProgramStyle();

QString ToQString(std::string_view utf8);
// The object name of the control with this id ("id1010").
QString ControlName(int id);

// A check box drawn as a push button that does not toggle itself: a click only reports the
// command, and the state changes when the program sets it.
class ManualCheckButton : public QPushButton {
  Q_OBJECT
 public:
  using QPushButton::QPushButton;

  // Sunken client and static edges: three sunken rings of one pixel, the button inside them.
  static constexpr int kSunkenEdgeWidth = 3;
  void setSunkenEdges(bool on);
  bool sunkenEdges() const { return sunkenEdges_; }

 protected:
  void nextCheckState() override {}
  void paintEvent(QPaintEvent* event) override;

 private:
  bool sunkenEdges_ = false;
};

struct BuiltControl {
  const res::Control* def;
  QWidget* widget;
};

struct BuiltDialog {
  std::vector<BuiltControl> controls;  // template order
  std::map<int, QWidget*> byId;        // controls with an id (the first one for a shared id)
  QWidget* Find(int id) const {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
  }
  // The control with this id as the widget class its kind makes (QLineEdit for an edit box,
  // QAbstractButton or QPushButton for a button, ...). A missing id or a control of another
  // class is a fault of the program, not of its input: it stops with a message naming both.
  template <class W = QWidget>
  W* control(int id) const {
    W* w = qobject_cast<W*>(Find(id));
    if (w == nullptr) FailControl(id, W::staticMetaObject.className());
    return w;
  }
  [[noreturn]] static void FailControl(int id, const char* wanted);
};

// Makes the controls of `dialog` as children of `host`, which gets the dialog's size.
// `custom` makes the controls of kind kCustom.
using CustomFactory = std::function<QWidget*(const res::Control&, QWidget* host)>;
BuiltDialog BuildDialog(const res::DialogTemplate& dialog, QWidget* host,
                        const CustomFactory& custom = {});

// Text as the user reads it: mnemonic ampersands taken out, "&&" kept as one "&".
QString StripMnemonics(const QString& caption);

}  // namespace vantrel
