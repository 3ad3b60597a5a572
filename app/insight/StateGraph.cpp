/*
 * Draws three automata on a fixed canvas of 1160 by 760 units and tells which state or arc lies
 * under a point of the widget. Painting and hit testing take their shapes from the same layout and
 * pass through the same transform, so a click finds what is on screen. The setters store what to
 * show and ask for a repaint only when the picture can differ; paintEvent then derives each colour
 * and label from that stored state. The look functions settle precedence, with the current state
 * and the last step ahead of any coverage. The context menu turns a target into a breakpoint
 * condition and leaves acting on it to signals.
 */
#include "app/insight/StateGraph.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <vector>

#include "automata/ArcTables.h"
#include "automata/GraphLayout.h"

namespace vantrel::insight {
namespace {

QPointF ToQt(graph::Point p) { return {p.x, p.y}; }

QRectF ToQt(const graph::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// The state is its position in the automaton's table, not the number shown in the circle.
QPointF SpotOf(int automaton, std::size_t state) {
  return ToQt(graph::PlaceOf(automaton).states[state].center);
}

// kTaken is for the last step's arc only; an arc whose look is Look::kTaken, taken earlier in the
// history, is drawn in kHistoryTaken.
const QColor kCurrentFill(255, 202, 40);
const QColor kTaken(211, 47, 47);
const QColor kArcColor(90, 90, 90);
const QColor kLabelColor(40, 40, 40);
// The coverage's colours: arcs the history took, arcs reachable but not yet taken, and what no
// state searched reaches.
const QColor kHistoryTaken(30, 30, 30);
const QColor kNotYetTaken(25, 118, 210);
const QColor kUnreachable(175, 175, 175);

// A zero vector gives (1, 0) rather than a division by zero, so callers can rely on a unit length:
// (3, 4) becomes (0.6, 0.8).
QPointF Normalised(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 0 ? v / len : QPointF(1, 0);
}

// Sized in pixels, which the painter's transform treats as canvas units, so text grows and shrinks
// with the drawing.
QFont PixelFont(int pixels, bool bold = false) {
  QFont f;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// The tip lies exactly on the given point and the body extends back from it: tip (100, 50) with
// direction (1, 0) gives corners (90, 54.5) and (90, 45.5). The painter is left without a pen and
// with a filled brush, so the caller must set both before its next shape.
void DrawArrowHead(QPainter& p, QPointF tip, QPointF direction, const QColor& color) {
  const QPointF d = Normalised(direction);
  const QPointF n(-d.y(), d.x());
  const double len = 10, half = 4.5;
  const QPointF base = tip - d * len;
  const QPointF pts[3] = {tip, base + n * half, base - n * half};
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPolygon(pts, 3);
}

// A label with a light background so that it stays legible across lines; placed beside the
// anchor on the side the outward direction points to.
void DrawLabel(QPainter& p, QPointF anchor, QPointF outward, const QString& text, bool taken,
               const QColor& color, const QRectF& bounds) {
  // The font is set before measuring because a taken arc's bold label is wider.
  p.setFont(PixelFont(11, taken));
  const QFontMetricsF fm(p.font());
  const QSizeF size(fm.horizontalAdvance(text) + 6, fm.height() + 2);
  const QPointF o = Normalised(outward);
  // Moves the label by half its own size, so that with outward (1, 0) its left edge touches the
  // anchor, and with (0, -1) its bottom edge does.
  const QPointF shift(o.x() * size.width() / 2, o.y() * size.height() / 2);
  QRectF rect(anchor + shift - QPointF(size.width() / 2, size.height() / 2), size);
  // Kept inside the automaton's frame.
  const QRectF inside = bounds.adjusted(3, 3, -3, -3);
  // std::clamp needs a lower bound no greater than the upper. For a label wider than the frame the
  // std::max makes both equal, and the label starts at the left margin.
  rect.moveLeft(std::clamp(rect.left(), inside.left(),
                           std::max(inside.left(), inside.right() - rect.width())));
  rect.moveTop(std::clamp(rect.top(), inside.top(),
                          std::max(inside.top(), inside.bottom() - rect.height())));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 215));
  p.drawRoundedRect(rect, 3, 3);
  p.setPen(color);
  p.drawText(rect, Qt::AlignCenter, text);
}

// Being current outranks being unreachable: a state the automaton stands in keeps its solid
// outline and fill whatever the coverage says.
void DrawState(QPainter& p, QPointF c, const StateInfo& info, bool current, bool unreachable) {
  if (unreachable && !current)
    p.setPen(QPen(kUnreachable, 1.5, Qt::DashLine));
  else
    p.setPen(QPen(current ? Qt::black : QColor(70, 70, 70), current ? 2.5 : 1.5));
  p.setBrush(current ? kCurrentFill : QColor(Qt::white));
  p.drawEllipse(c, StateGraph::kStateRadius, StateGraph::kStateRadius);
  p.setPen(unreachable && !current ? kUnreachable : QColor(Qt::black));
  p.setFont(PixelFont(15, true));
  // The number takes the band from 27 to 7 units above the centre and the name starts 6 above it,
  // so the two never overlap.
  p.drawText(QRectF(c.x() - 20, c.y() - 27, 40, 20), Qt::AlignCenter, QString::number(info.number));
  p.setFont(PixelFont(10));
  p.drawText(QRectF(c.x() - 31, c.y() - 6, 62, 32),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             QString::fromUtf8(info.name.data(), static_cast<qsizetype>(info.name.size())));
}

// One arc ready to paint. ArcShapes leaves taken and look at their defaults; paintEvent fills them
// in, while hit testing needs only path and index.
struct Drawn {
  QPainterPath path;
  QPointF tip, tipDirection, labelAnchor, labelOutward;
  QString label;
  int index = 0;
  bool taken = false;
  StateGraph::Look look = StateGraph::Look::kPlain;
};

// The arcs of automaton a on the canvas, in their table's order, as automata/GraphLayout.h
// shapes them.
std::vector<Drawn> ArcShapes(int a) {
  const std::vector<graph::ArcShape> shapes = graph::ArcShapes(a);
  std::vector<Drawn> drawn;
  drawn.reserve(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const graph::ArcShape& shape = shapes[i];
    Drawn d;
    // The table position travels with the arc, because paintEvent reorders the vector and still
    // has to look up the arc's data.
    d.index = static_cast<int>(i);
    d.label =
        QString::fromUtf8(shape.condition.data(), static_cast<qsizetype>(shape.condition.size()));
    d.path = QPainterPath(ToQt(shape.start));
    if (shape.loop)
      d.path.cubicTo(ToQt(shape.control1), ToQt(shape.control2), ToQt(shape.end));
    else
      d.path.quadTo(ToQt(shape.control1), ToQt(shape.end));
    d.tip = ToQt(shape.end);
    d.tipDirection = ToQt(shape.tipDirection);
    d.labelAnchor = ToQt(shape.labelAnchor);
    d.labelOutward = ToQt(shape.labelOutward);
    drawn.push_back(std::move(d));
  }
  return drawn;
}

}  // namespace

StateGraph::StateGraph(QWidget* parent) : QWidget(parent) {
  // Qt no longer erases the background before painting, so paintEvent must cover the whole widget
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// New coverage also undoes an earlier choice to hide it. No coverageShownChanged is emitted here,
// so the caller has to update anything else that depends on it.
void StateGraph::setCoverage(std::optional<Coverage> coverage) {
  coverage_ = std::move(coverage);
  coverageShown_ = true;
  update();
}

void StateGraph::setCoverageShown(bool shown) {
  if (shown == coverageShown_) return;
  coverageShown_ = shown;
  update();
}

// Counts are stored even while the coverage is hidden, but they affect looks and labels only when
// it is shown, so only then is a repaint due.
void StateGraph::setTakenCounts(const std::array<std::vector<std::uint32_t>, 3>& counts) {
  if (counts == taken_) return;
  taken_ = counts;
  if (coverageShown()) update();
}

// The count lists start empty, so an arc without an entry counts as never taken instead of reading
// past the end.
std::uint32_t StateGraph::TakenCount(int automaton, int arc) const {
  if (automaton < 0 || automaton > 2 || arc < 0) return 0;
  const auto& counts = taken_[static_cast<std::size_t>(automaton)];
  return static_cast<std::size_t>(arc) < counts.size() ? counts[static_cast<std::size_t>(arc)] : 0;
}

namespace {

// A list shorter than the table reads as kUnknown, which draws the item plainly rather than as
// unreachable.
StateGraph::Reach ReachOf(const std::vector<StateGraph::Reach>& list, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)]
                                                             : StateGraph::Reach::kUnknown;
}

}  // namespace

// Takes a table position, while ShownState holds a state number, hence the comparison through the
// table's number.
StateGraph::Look StateGraph::StateLook(int automaton, int stateIndex) const {
  const AutomatonTable& table = TableOf(automaton);
  if (stateIndex >= 0 && static_cast<std::size_t>(stateIndex) < table.states.size() &&
      table.states[static_cast<std::size_t>(stateIndex)].number == ShownState(automaton))
    return Look::kCurrent;
  if (coverageShown() && ReachOf(coverage_->states[static_cast<std::size_t>(automaton)],
                                 stateIndex) == Reach::kUnreachable)
    return Look::kUnreachable;
  return Look::kPlain;
}

// The order of the tests is the precedence. An arc taken five times, the last time just now, is
// kLastStep; once a later step takes another arc it becomes kTaken.
StateGraph::Look StateGraph::ArcLook(int automaton, int arc) const {
  if (arc == ShownArc(automaton)) return Look::kLastStep;
  if (!coverageShown()) return Look::kPlain;
  // What the history took was reachable, whatever the search's world said.
  if (TakenCount(automaton, arc) > 0) return Look::kTaken;
  switch (ReachOf(coverage_->arcs[static_cast<std::size_t>(automaton)], arc)) {
    case Reach::kReachable:
      return Look::kNotYetTaken;
    case Reach::kUnreachable:
      return Look::kUnreachable;
    case Reach::kUnknown:
      break;
  }
  return Look::kPlain;
}

// With the coverage shown, an arc taken three times gets " ×3" after its condition, and one never
// taken gets no count. The arc must be a valid table position, as it is not checked here.
QString StateGraph::ArcLabel(int automaton, int arc) const {
  const std::string_view label = TableOf(automaton).arcs[static_cast<std::size_t>(arc)].label;
  const std::string_view condition = graph::ConditionOf(label);
  QString text = QString::fromUtf8(condition.data(), static_cast<qsizetype>(condition.size()));
  if (coverageShown())
    if (const std::uint32_t n = TakenCount(automaton, arc))
      text += QStringLiteral(" \u00d7%1").arg(n);
  return text;
}

void StateGraph::Show(const std::array<int, 3>& states, const std::array<int, 3>& arcs) {
  if (states == states_ && arcs == arcs_) return;
  states_ = states;
  arcs_ = arcs;
  update();
}

// The smaller ratio keeps the whole canvas visible and the rest becomes equal margins. At 880 by
// 560 the ratios are about 0.759 and 0.737, so the scale is 0.737 with some 12.6 pixels free at
// each side. Translating before scaling in QTransform keeps those margins in widget pixels.
QTransform StateGraph::CanvasToWidget() const {
  const double scale = std::min(width() / kCanvasWidth, height() / kCanvasHeight);
  QTransform t;
  t.translate((width() - kCanvasWidth * scale) / 2, (height() - kCanvasHeight * scale) / 2);
  t.scale(scale, scale);
  return t;
}

// Expects a table position, unlike Target::state, which carries the state's number.
QPointF StateGraph::StateCenter(int automaton, int state) const {
  return CanvasToWidget().map(SpotOf(automaton, static_cast<std::size_t>(state)));
}

// Both axes share one scale, so m11 alone is enough: 34 units at 0.737 are about 25 pixels.
double StateGraph::StateRadiusOnWidget() const { return kStateRadius * CanvasToWidget().m11(); }

QPointF StateGraph::ArcPoint(int automaton, int arc) const {
  const std::vector<Drawn> arcs = ArcShapes(automaton);
  return CanvasToWidget().map(arcs[static_cast<std::size_t>(arc)].path.pointAtPercent(0.5));
}

// The point is taken back to the canvas, so the tolerances shrink and grow with the drawing. A
// widget without width or height has a scale of zero and no inverse, and so no target.
std::optional<StateGraph::Target> StateGraph::TargetAt(QPointF point) const {
  bool invertible = false;
  const QPointF p = CanvasToWidget().inverted(&invertible).map(point);
  if (!invertible) return std::nullopt;
  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& table = TableOf(a);
    for (std::size_t s = 0; s < table.states.size(); ++s) {
      const QPointF spot = SpotOf(a, s);
      if (std::hypot(p.x() - spot.x(), p.y() - spot.y()) <= kStateRadius)
        return Target{a, table.states[s].number, -1};
    }
  }
  // An arc is caught a few canvas units either side of its line.
  QPainterPathStroker stroker;
  stroker.setWidth(10);
  // Where strokes overlap, the first automaton and then the lowest arc position wins.
  for (int a = 0; a < 3; ++a)
    for (const Drawn& d : ArcShapes(a))
      if (stroker.createStroke(d.path).contains(p)) return Target{a, -1, d.index};
  return std::nullopt;
}

QString StateGraph::BreakCondition(const Target& target) {
  if (target.arc >= 0) return QStringLiteral("arc A%1 %2").arg(target.automaton).arg(target.arc);
  for (const StateInfo& s : TableOf(target.automaton).states) {
    if (s.number != target.state) continue;
    QString name = QString::fromUtf8(s.name.data(), static_cast<qsizetype>(s.name.size()));
    // Hyphens keep a name of several words in one piece within the condition, so "a b" is written
    // as "a-b".
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("enter A%1=%2").arg(target.automaton).arg(name);
  }
  // A number the table does not have is written as it is, for example "enter A1=9".
  return QStringLiteral("enter A%1=%2").arg(target.automaton).arg(target.state);
}

void StateGraph::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  if (const auto target = TargetAt(event->pos())) {
    const QString condition = BreakCondition(*target);
    QString text;
    if (target->arc >= 0) {
      const ArcInfo& arc = TableOf(target->automaton).arcs[static_cast<std::size_t>(target->arc)];
      text = tr("Break on taking arc A%1 %2 (%3 \u2192 %4)")
                 .arg(target->automaton)
                 .arg(target->arc)
                 .arg(arc.from)
                 .arg(arc.to);
    } else {
      // Drops the six characters of "enter ", leaving for example "A2=open".
      text = tr("Break on entering state %1").arg(condition.mid(6));
    }
    // The condition is captured by value, so the action keeps its own copy.
    QAction* item =
        menu.addAction(text, this, [this, condition] { emit breakRequested(condition); });
    item->setObjectName(QStringLiteral("breakHere"));
    item->setEnabled(breakEnabled_);
    menu.addSeparator();
  }
  const std::pair<QString, GraphFormat> exports[] = {
      {tr("Export as &SVG..."), GraphFormat::kSvg},
      {tr("Export as Graphviz &DOT..."), GraphFormat::kDot},
      {tr("Export as SC&XML..."), GraphFormat::kScxml},
  };
  for (const auto& [text, format] : exports) {
    // The format is copied into f because a structured binding cannot be captured directly before
    // C++20.
    QAction* item = menu.addAction(text, this, [this, f = format] { emit exportRequested(f); });
    item->setObjectName(QStringLiteral("export") +
                        QString::fromLatin1(format == GraphFormat::kSvg   ? "Svg"
                                            : format == GraphFormat::kDot ? "Dot"
                                                                          : "Scxml"));
  }
  // Tests for coverage being present, not shown; otherwise hiding it would also remove the item
  // that brings it back.
  if (coverage_) {
    menu.addSeparator();
    QAction* item = menu.addAction(tr("Show the &verification's coverage"));
    item->setObjectName(QStringLiteral("showCoverage"));
    item->setCheckable(true);
    item->setChecked(coverageShown_);
    // Connected after setChecked, so that setting the initial tick does not count as the user's
    // toggle.
    connect(item, &QAction::toggled, this, [this](bool on) {
      setCoverageShown(on);
      emit coverageShownChanged(on);
    });
  }
  menu.exec(event->globalPos());
}

void StateGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Filled before the transform is set, while rect() still means widget pixels, so the margins
  // around the canvas are covered too.
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(CanvasToWidget());

  for (int a = 0; a < 3; ++a) {
    const graph::AutomatonPlace& place = graph::PlaceOf(a);
    const QRectF box = ToQt(place.frame);
    const AutomatonTable& table = TableOf(a);
    const int taken = arcs_[static_cast<std::size_t>(a)];
    const int current = states_[static_cast<std::size_t>(a)];

    // Frame and title; the nested automata get a dashed frame.
    p.setPen(QPen(QColor(160, 160, 160), 1, a == 0 ? Qt::SolidLine : Qt::DashLine));
    p.setBrush(a == 0 ? QColor(250, 250, 250) : QColor(246, 248, 252));
    p.drawRoundedRect(box, 8, 8);
    p.setPen(Qt::black);
    p.setFont(PixelFont(14, true));
    QString title = QString::fromUtf8(table.name.data(), static_cast<qsizetype>(table.name.size()));
    if (!place.nesting.empty())
      title += QStringLiteral("  (%1)").arg(
          QLatin1String(place.nesting.data(), static_cast<qsizetype>(place.nesting.size())));
    p.drawText(box.adjusted(10, 6, -10, 0), Qt::AlignLeft | Qt::AlignTop, title);

    // What the last step did, spelled out under the title.
    p.setFont(PixelFont(11));
    QString caption;
    // An arc of -1, or one beyond the table, means there is no step to spell out.
    if (taken >= 0 && taken < static_cast<int>(table.arcs.size())) {
      const ArcInfo& arc = table.arcs[static_cast<std::size_t>(taken)];
      caption =
          QStringLiteral("Last step: %1 \u2192 %2   %3")
              .arg(arc.from)
              .arg(arc.to)
              .arg(QString::fromUtf8(arc.label.data(), static_cast<qsizetype>(arc.label.size())));
      p.setPen(kTaken);
    } else {
      caption = QStringLiteral("Last step: not run");
      p.setPen(QColor(110, 110, 110));
    }
    p.drawText(box.adjusted(10, 26, -10, 0), Qt::AlignLeft | Qt::AlignTop, caption);

    std::vector<Drawn> drawn = ArcShapes(a);
    for (Drawn& d : drawn) {
      d.taken = d.index == taken;
      d.look = ArcLook(a, d.index);
      d.label = ArcLabel(a, d.index);
    }
    // The taken arc is drawn last so that nothing covers it, and the arcs never reachable
    // first, under the others.
    std::stable_partition(drawn.begin(), drawn.end(), [](const Drawn& d) { return !d.taken; });
    // Both partitions are stable, so table order survives within each group. With arc 1 taken and
    // arc 2 unreachable, 0 1 2 3 becomes 0 2 3 1 and then 2 0 3 1. The taken arc stays last
    // because its look is kLastStep, never kUnreachable.
    std::stable_partition(drawn.begin(), drawn.end(),
                          [](const Drawn& d) { return d.look == Look::kUnreachable; });
    for (const Drawn& d : drawn) {
      QColor color = kArcColor;
      QPen pen(color, 1.3);
      switch (d.look) {
        case Look::kLastStep:
          color = kTaken;
          pen = QPen(color, 3.2);
          break;
        case Look::kTaken:
          color = kHistoryTaken;
          pen = QPen(color, 1.8);
          break;
        case Look::kNotYetTaken:
          color = kNotYetTaken;
          pen = QPen(color, 1.8);
          break;
        case Look::kUnreachable:
          color = kUnreachable;
          pen = QPen(color, 1.3, Qt::DashLine);
          break;
        default:
          break;
      }
      p.setPen(pen);
      // The previous arrowhead left its colour in the brush, which would otherwise fill the area
      // under the curve.
      p.setBrush(Qt::NoBrush);
      p.drawPath(d.path);
      DrawArrowHead(p, d.tip, d.tipDirection, color);
    }

    // Circles go over the arcs, matching TargetAt, which tries states first.
    for (std::size_t s = 0; s < table.states.size(); ++s)
      DrawState(p, SpotOf(a, s), table.states[s], table.states[s].number == current,
                StateLook(a, static_cast<int>(s)) == Look::kUnreachable);
    // Labels come in a pass of their own after all arcs and circles of this automaton, so that
    // none of these covers a text.
    for (const Drawn& d : drawn) {
      const QColor color = d.taken                        ? kTaken
                           : d.look == Look::kNotYetTaken ? kNotYetTaken
                           : d.look == Look::kUnreachable ? kUnreachable
                                                          : kLabelColor;
      DrawLabel(p, d.labelAnchor, d.labelOutward, d.label, d.taken, color, box);
    }
  }
}

}  // namespace vantrel::insight
