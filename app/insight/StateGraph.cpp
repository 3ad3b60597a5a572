#include "app/insight/StateGraph.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "automata/ArcTables.h"

namespace vantrel::insight {
namespace {

struct Spot {
  double x, y;
  double loopDegrees;  // where self-loops go: 0 right, 90 down
};

struct Layout {
  QRectF box;
  const char* nesting;  // shown after the automaton's name
  Spot spots[5];
};

// Hand-placed so that arcs cross few circles and self-loops point into free space.
const Layout kLayouts[3] = {
    {QRectF(8, 8, 600, 744),
     "",
     {{320, 160, -90}, {320, 410, 145}, {100, 250, -90}, {500, 240, -90}, {500, 620, 90}}},
    {QRectF(618, 8, 534, 370),
     "nested in A0",
     {{690, 230, 180}, {850, 125, -90}, {1050, 150, -30}, {850, 330, 180}, {1050, 310, 30}}},
    {QRectF(618, 386, 534, 366),
     "nested in A0",
     {{700, 590, 180}, {870, 505, -90}, {1060, 530, -30}, {850, 690, 150}, {1060, 700, 30}}},
};

const QColor kCurrentFill(255, 202, 40);
const QColor kTaken(211, 47, 47);
const QColor kArcColor(90, 90, 90);
const QColor kLabelColor(40, 40, 40);

constexpr double kLoopLength = 42;  // how far a self-loop reaches beyond its circle
constexpr double kLoopSpread = 38;  // degrees between neighbouring self-loops of a state
constexpr double kBendFirst = 14;   // sideways bend of the first arc between two states
constexpr double kBendStep = 30;    // and of each further one

QPointF Unit(double degrees) {
  const double r = qDegreesToRadians(degrees);
  return {std::cos(r), std::sin(r)};
}

QPointF Normalised(QPointF v) {
  const double len = std::hypot(v.x(), v.y());
  return len > 0 ? v / len : QPointF(1, 0);
}

// The condition of an arc's label: the part before the actions.
QString Condition(std::string_view label) {
  const auto colon = label.find(": ");
  const std::string_view cond = colon == std::string_view::npos ? label : label.substr(0, colon);
  return QString::fromUtf8(cond.data(), static_cast<qsizetype>(cond.size()));
}

QFont PixelFont(int pixels, bool bold = false) {
  QFont f;
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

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
               const QRectF& bounds) {
  p.setFont(PixelFont(11, taken));
  const QFontMetricsF fm(p.font());
  const QSizeF size(fm.horizontalAdvance(text) + 6, fm.height() + 2);
  const QPointF o = Normalised(outward);
  const QPointF shift(o.x() * size.width() / 2, o.y() * size.height() / 2);
  QRectF rect(anchor + shift - QPointF(size.width() / 2, size.height() / 2), size);
  // Kept inside the automaton's frame.
  const QRectF inside = bounds.adjusted(3, 3, -3, -3);
  rect.moveLeft(std::clamp(rect.left(), inside.left(),
                           std::max(inside.left(), inside.right() - rect.width())));
  rect.moveTop(std::clamp(rect.top(), inside.top(),
                          std::max(inside.top(), inside.bottom() - rect.height())));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 215));
  p.drawRoundedRect(rect, 3, 3);
  p.setPen(taken ? kTaken : kLabelColor);
  p.drawText(rect, Qt::AlignCenter, text);
}

void DrawState(QPainter& p, const Spot& s, const StateInfo& info, bool current) {
  const QPointF c(s.x, s.y);
  p.setPen(QPen(current ? Qt::black : QColor(70, 70, 70), current ? 2.5 : 1.5));
  p.setBrush(current ? kCurrentFill : QColor(Qt::white));
  p.drawEllipse(c, StateGraph::kStateRadius, StateGraph::kStateRadius);
  p.setPen(Qt::black);
  p.setFont(PixelFont(15, true));
  p.drawText(QRectF(c.x() - 20, c.y() - 27, 40, 20), Qt::AlignCenter, QString::number(info.number));
  p.setFont(PixelFont(10));
  p.drawText(QRectF(c.x() - 31, c.y() - 6, 62, 32),
             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
             QString::fromUtf8(info.name.data(), static_cast<qsizetype>(info.name.size())));
}

struct Drawn {
  QPainterPath path;
  QPointF tip, tipDirection, labelAnchor, labelOutward;
  QString label;
  int index = 0;
  bool taken = false;
};

// The arcs of automaton a on the canvas, in their table's order.
std::vector<Drawn> ArcShapes(int a) {
  const Layout& layout = kLayouts[a];
  const AutomatonTable& table = TableOf(a);
  // Arcs between the same two states bend apart; the two directions bend to opposite sides
  // because each bends to its own left. Self-loops of one state fan out around its loop side.
  std::vector<Drawn> drawn;
  drawn.reserve(table.arcs.size());
  int loopsAt[5] = {};
  int loopCount[5] = {};
  for (const ArcInfo& arc : table.arcs)
    if (arc.from == arc.to) ++loopCount[arc.from];
  int pairIndex[5][5] = {};
  const double r = StateGraph::kStateRadius;
  for (std::size_t i = 0; i < table.arcs.size(); ++i) {
    const ArcInfo& arc = table.arcs[i];
    Drawn d;
    d.index = static_cast<int>(i);
    d.label = Condition(arc.label);
    const Spot& from = layout.spots[arc.from];
    const QPointF c0(from.x, from.y);
    if (arc.from == arc.to) {
      const int k = loopsAt[arc.from]++;
      const double angle = from.loopDegrees + (k - (loopCount[arc.from] - 1) / 2.0) * kLoopSpread;
      const QPointF start = c0 + Unit(angle - 22) * r, end = c0 + Unit(angle + 22) * r;
      const QPointF ctl1 = c0 + Unit(angle - 30) * (r + kLoopLength * 1.3);
      const QPointF ctl2 = c0 + Unit(angle + 30) * (r + kLoopLength * 1.3);
      d.path = QPainterPath(start);
      d.path.cubicTo(ctl1, ctl2, end);
      d.tip = end;
      d.tipDirection = end - ctl2;
      d.labelOutward = Unit(angle);
      d.labelAnchor = c0 + d.labelOutward * (r + kLoopLength);
    } else {
      const Spot& to = layout.spots[arc.to];
      const QPointF c1(to.x, to.y);
      const QPointF dir = Normalised(c1 - c0);
      const QPointF left(dir.y(), -dir.x());
      const int k = pairIndex[arc.from][arc.to]++;
      const double bend = kBendFirst + kBendStep * k;
      const QPointF ctl = (c0 + c1) / 2 + left * (2 * bend);
      const QPointF start = c0 + Normalised(ctl - c0) * r;
      const QPointF end = c1 + Normalised(ctl - c1) * (r + 1);
      d.path = QPainterPath(start);
      d.path.quadTo(ctl, end);
      d.tip = end;
      d.tipDirection = end - ctl;
      d.labelOutward = left;
      // Labels of parallel arcs sit at different points along them, so they do not overlap.
      static constexpr double kLabelAt[] = {0.5, 0.74, 0.26, 0.85, 0.15};
      const double t = kLabelAt[std::min(k, 4)];
      d.labelAnchor = (1 - t) * (1 - t) * start + 2 * (1 - t) * t * ctl + t * t * end + left * 3;
    }
    drawn.push_back(std::move(d));
  }
  return drawn;
}

}  // namespace

StateGraph::StateGraph(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StateGraph::Show(const std::array<int, 3>& states, const std::array<int, 3>& arcs) {
  if (states == states_ && arcs == arcs_) return;
  states_ = states;
  arcs_ = arcs;
  update();
}

QTransform StateGraph::CanvasToWidget() const {
  const double scale = std::min(width() / kCanvasWidth, height() / kCanvasHeight);
  QTransform t;
  t.translate((width() - kCanvasWidth * scale) / 2, (height() - kCanvasHeight * scale) / 2);
  t.scale(scale, scale);
  return t;
}

QPointF StateGraph::StateCenter(int automaton, int state) const {
  const Spot& s = kLayouts[automaton].spots[state];
  return CanvasToWidget().map(QPointF(s.x, s.y));
}

double StateGraph::StateRadiusOnWidget() const { return kStateRadius * CanvasToWidget().m11(); }

QPointF StateGraph::ArcPoint(int automaton, int arc) const {
  const std::vector<Drawn> arcs = ArcShapes(automaton);
  return CanvasToWidget().map(arcs[static_cast<std::size_t>(arc)].path.pointAtPercent(0.5));
}

std::optional<StateGraph::Target> StateGraph::TargetAt(QPointF point) const {
  bool invertible = false;
  const QPointF p = CanvasToWidget().inverted(&invertible).map(point);
  if (!invertible) return std::nullopt;
  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& table = TableOf(a);
    for (std::size_t s = 0; s < table.states.size(); ++s) {
      const Spot& spot = kLayouts[a].spots[s];
      if (std::hypot(p.x() - spot.x, p.y() - spot.y) <= kStateRadius)
        return Target{a, table.states[s].number, -1};
    }
  }
  // An arc is caught a few canvas units either side of its line.
  QPainterPathStroker stroker;
  stroker.setWidth(10);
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
    name.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("enter A%1=%2").arg(target.automaton).arg(name);
  }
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
      text = tr("Break on entering state %1").arg(condition.mid(6));
    }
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
    QAction* item = menu.addAction(text, this, [this, f = format] { emit exportRequested(f); });
    item->setObjectName(QStringLiteral("export") +
                        QString::fromLatin1(format == GraphFormat::kSvg   ? "Svg"
                                            : format == GraphFormat::kDot ? "Dot"
                                                                          : "Scxml"));
  }
  menu.exec(event->globalPos());
}

void StateGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(CanvasToWidget());

  for (int a = 0; a < 3; ++a) {
    const Layout& layout = kLayouts[a];
    const AutomatonTable& table = TableOf(a);
    const int taken = arcs_[static_cast<std::size_t>(a)];
    const int current = states_[static_cast<std::size_t>(a)];

    // Frame and title; the nested automata get a dashed frame.
    p.setPen(QPen(QColor(160, 160, 160), 1, a == 0 ? Qt::SolidLine : Qt::DashLine));
    p.setBrush(a == 0 ? QColor(250, 250, 250) : QColor(246, 248, 252));
    p.drawRoundedRect(layout.box, 8, 8);
    p.setPen(Qt::black);
    p.setFont(PixelFont(14, true));
    QString title = QString::fromUtf8(table.name.data(), static_cast<qsizetype>(table.name.size()));
    if (*layout.nesting) title += QStringLiteral("  (%1)").arg(QLatin1String(layout.nesting));
    p.drawText(layout.box.adjusted(10, 6, -10, 0), Qt::AlignLeft | Qt::AlignTop, title);

    // What the last step did, spelled out under the title.
    p.setFont(PixelFont(11));
    QString caption;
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
    p.drawText(layout.box.adjusted(10, 26, -10, 0), Qt::AlignLeft | Qt::AlignTop, caption);

    std::vector<Drawn> drawn = ArcShapes(a);
    for (Drawn& d : drawn) d.taken = d.index == taken;
    // The taken arc is drawn last so that nothing covers it.
    std::stable_partition(drawn.begin(), drawn.end(), [](const Drawn& d) { return !d.taken; });
    for (const Drawn& d : drawn) {
      const QColor color = d.taken ? kTaken : kArcColor;
      p.setPen(QPen(color, d.taken ? 3.2 : 1.3));
      p.setBrush(Qt::NoBrush);
      p.drawPath(d.path);
      DrawArrowHead(p, d.tip, d.tipDirection, color);
    }

    for (std::size_t s = 0; s < table.states.size(); ++s)
      DrawState(p, layout.spots[s], table.states[s], table.states[s].number == current);
    for (const Drawn& d : drawn)
      DrawLabel(p, d.labelAnchor, d.labelOutward, d.label, d.taken, layout.box);
  }
}

}  // namespace vantrel::insight
