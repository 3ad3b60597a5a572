/*
 * Turns a dialog template into live Qt widgets. BuildDialog sizes the host, then walks the
 * template's controls in order, making one widget for each by its kind, placing it in pixels,
 * recording it and linking the tab stops. A second pass then pairs edit boxes and up-down controls
 * with the labels near them, which needs the full list of controls. The result holds each widget
 * beside its definition and finds those with an id. The other functions supply unit conversion,
 * font, icon, style and caption text, and a check button can paint sunken rings around itself.
 */
#include "app/DialogBuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWidget>

#include "app/UpDownControl.h"
#include "view/CellHeightFont.h"

namespace vantrel {

namespace {
// MulDiv rounding of non-negative values: to the nearest, halves up.
int MulDivRound(int v, int num, int den) {
  // The 64-bit product keeps v * num from overflowing int. Negative products round by magnitude,
  // halves away from zero: 3 units across give (18 + 2) / 4 = 5, and -3 give -5.
  const long long p = static_cast<long long>(v) * num;
  return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}
// One ring of a sunken edge around r (inclusive): top and left in one colour, bottom and right
// in the other.
void DrawRing(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // the bottomRight colour whatever the drawing order.
  p.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
  p.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
  p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
  p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
}

}  // namespace

void ManualCheckButton::setSunkenEdges(bool on) {
  sunkenEdges_ = on;
  update();
}

void ManualCheckButton::paintEvent(QPaintEvent* event) {
  if (!sunkenEdges_) {
    QPushButton::paintEvent(event);
    return;
  }
  QStylePainter p(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const int e = kSunkenEdgeWidth;
  // The button shrinks by the width of the three rings drawn below, so adding or removing a ring
  // means changing kSunkenEdgeWidth as well.
  option.rect = rect().adjusted(e, e, -e, -e);
  p.drawControl(QStyle::CE_PushButton, option);
  // The client edge (two rings) outside, the static edge (one ring) inside it.
  const QPalette& pal = palette();
  QRect r = rect();
  DrawRing(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
  r.adjust(1, 1, -1, -1);
  DrawRing(p, r, pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
  r.adjust(1, 1, -1, -1);
  DrawRing(p, r, pal.color(QPalette::Dark), pal.color(QPalette::Light));
}

int DialogUnitsToPixelsX(int units) { return MulDivRound(units, 6, 4); }
int DialogUnitsToPixelsY(int units) { return MulDivRound(units, 13, 8); }

QRect DialogRectToPixels(int x, int y, int w, int h) {
  const int left = DialogUnitsToPixelsX(x);
  const int top = DialogUnitsToPixelsY(y);
  // Width and height come from the rounded edges: x 1 and w 1 give left 2 and right 3, so width 1.
  // Converting w alone would give 2 and overlap a neighbour that starts at unit 2.
  return QRect(left, top, DialogUnitsToPixelsX(x + w) - left, DialogUnitsToPixelsY(y + h) - top);
}

QSize DialogSizeToPixels(int w, int h) {
  return QSize(DialogUnitsToPixelsX(w), DialogUnitsToPixelsY(h));
}

QFont DialogFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(10);
  return f;
}

QIcon AppIcon() {
  QIcon icon;
  icon.addFile(ToQString(res::kIcon16), QSize(16, 16));
  icon.addFile(ToQString(res::kIcon32), QSize(32, 32));
  return icon;
}

void UseProgramStyle() {
  // An unknown style name yields null, which leaves the current style in place.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
}

QString ToQString(std::string_view utf8) {
  // The size is passed because a string_view need not end in a null character.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

void BuiltDialog::FailControl(int id, const char* wanted) {
  qFatal("dialog control %d is missing or not a %s", id, wanted);
}

QString StripMnemonics(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // "&Save && Exit" becomes "Save & Exit"; a single ampersand at the very end is dropped too.
    if (caption[i] == u'&') {
      if (i + 1 < caption.size() && caption[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

namespace {

// Each edit box (and up-down control) is named for assistive tools by its label, which becomes
// the edit box's buddy: the label on its row to its left, or else the nearest label just above
// it that spans it. The labels have no mnemonic, so no key is added.
void NameBoxesByTheirLabels(const BuiltDialog& built) {
  using res::Kind;
  for (const BuiltControl& box : built.controls) {
    if (box.def->kind != Kind::kEdit && box.def->kind != Kind::kUpDown) continue;
    const res::Control& b = *box.def;
    const BuiltControl* best = nullptr;
    int bestDistance = 0;
    for (const BuiltControl& label : built.controls) {
      if (label.def->kind != Kind::kLabel) continue;
      const res::Control& l = *label.def;
      const int middle = l.y + l.h / 2;
      // A distance of -1 marks a label that is neither beside the box nor above it.
      int distance = -1;
      if (middle >= b.y && middle < b.y + b.h && l.x + l.w <= b.x) {
        distance = b.x - (l.x + l.w);
      } else if (l.y + l.h <= b.y && l.x <= b.x && l.x + l.w >= b.x + b.w) {
        // The 1000 ranks a label above behind one on the row: 2 units above counts 1002, 4 units
        // to the left counts 4. Equal distances keep the label that comes first in the template.
        distance = 1000 + b.y - (l.y + l.h);
      }
      if (distance >= 0 && (!best || distance < bestDistance)) {
        best = &label;
        bestDistance = distance;
      }
    }
    if (!best) continue;
    // The cast holds because BuildDialog makes a QLabel for each kLabel control.
    auto* label = static_cast<QLabel*>(best->widget);
    if (!label->buddy()) label->setBuddy(box.widget);  // the edit box, before its up-down
    box.widget->setAccessibleName(label->text());
  }
}

}  // namespace

BuiltDialog BuildDialog(const res::DialogTemplate& dialog, QWidget* host,
                        const CustomFactory& custom) {
  using res::Kind;
  BuiltDialog built;
  host->setFont(DialogFont());
  host->setFixedSize(DialogSizeToPixels(dialog.w, dialog.h));
  QWidget* previousFocusable = nullptr;

  for (const res::Control& c : dialog.controls) {
    const QString caption = ToQString(c.caption);
    QWidget* w = nullptr;
    switch (c.kind) {
      case Kind::kPushButton: {
        auto* b = new QPushButton(caption, host);
        b->setAutoDefault(true);
        if (c.style & res::kDefault) b->setDefault(true);
        w = b;
        break;
      }
      case Kind::kPushCheck: {
        QPushButton* b = nullptr;
        if (c.style & res::kAuto) {
          b = new QPushButton(caption, host);
        } else {
          // A plain checkable button flips on a click; this one waits for setChecked.
          auto* manual = new ManualCheckButton(caption, host);
          manual->setSunkenEdges(c.style & res::kSunken);
          b = manual;
        }
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFlat(c.style & res::kFlat);
        w = b;
        break;
      }
      case Kind::kCheckBox:
        w = new QCheckBox(caption, host);
        break;
      case Kind::kEdit: {
        auto* e = new QLineEdit(host);
        e->setReadOnly(c.style & res::kReadOnly);
        e->setFrame(c.style & res::kBorder);
        if (c.style & res::kReadOnly) {
          // A read-only box shows the dialog's colour, not an input box's white.
          QPalette p = e->palette();
          // All three groups are set, so the colour stays the same when the window loses focus or
          // the box is disabled.
          for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Base, p.color(group, QPalette::Window));
          e->setPalette(p);
        }
        // The pattern admits digits and empty text but sets no upper limit, and setText bypasses
        // it, so the value still needs checking when it is read.
        if (c.style & res::kNumber)
          e->setValidator(
              new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        w = e;
        break;
      }
      case Kind::kLabel: {
        auto* l = new QLabel(host);
        l->setTextFormat(Qt::PlainText);
        // A label without a partner control shows its ampersands; with kNoPrefix it always does.
        l->setText(c.style & res::kNoPrefix ? caption : StripMnemonics(caption));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setMargin(0);
        l->setIndent(0);
        w = l;
        break;
      }
      case Kind::kEtchedLine: {
        auto* f = new QFrame(host);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        w = f;
        break;
      }
      case Kind::kBlackFrame: {
        auto* f = new QFrame(host);
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Plain);
        f->setLineWidth(1);
        QPalette p = f->palette();
        // A plain box frame is drawn in the WindowText colour.
        p.setColor(QPalette::WindowText, Qt::black);
        f->setPalette(p);
        w = f;
        break;
      }
      case Kind::kIcon: {
        auto* l = new QLabel(host);
        l->setPixmap(QIcon(ToQString(res::kIcon32)).pixmap(32, 32));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
      case Kind::kUpDown:
        w = new UpDownControl(c.style & res::kArrowKeys, host);
        break;
      case Kind::kCustom:
        // Without a factory a bare widget holds the place. A factory must not return null, since w
        // is used right below.
        w = custom ? custom(c, host) : new QWidget(host);
        break;
    }
    w->setGeometry(DialogRectToPixels(c.x, c.y, c.w, c.h));
    // A static icon takes the size of its picture at its position.
    if (c.kind == Kind::kIcon) w->resize(32, 32);
    if (c.id != res::kNoId) {
      w->setObjectName(ControlName(c.id));
      built.byId.emplace(c.id, w);
    }
    // Tab stops are chained in template order, each after the one before it. Other controls take
    // focus by click only, except an up-down control, which keeps the policy it was made with.
    if (c.kind == Kind::kLabel || c.kind == Kind::kEtchedLine || c.kind == Kind::kBlackFrame ||
        c.kind == Kind::kIcon) {
      w->setFocusPolicy(Qt::NoFocus);
    } else if (c.style & res::kTabStop) {
      w->setFocusPolicy(Qt::StrongFocus);
      if (previousFocusable) QWidget::setTabOrder(previousFocusable, w);
      previousFocusable = w;
    } else if (c.kind != Kind::kUpDown) {
      w->setFocusPolicy(Qt::ClickFocus);
    }
    // The entry points into the template, so the template's controls must outlive the BuiltDialog.
    built.controls.push_back({&c, w});
  }
  // This waits until the loop is done because a label may come after its box in the template.
  NameBoxesByTheirLabels(built);
  return built;
}

}  // namespace vantrel
