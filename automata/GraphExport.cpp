/*
 * Writes the three automata as text in one of three formats: an SVG drawing, a Graphviz DOT graph
 * or an SCXML document. All three take states and arcs from the same tables, so a change there
 * reaches each format. The SVG writer also needs the positions and curves of the graph layout and
 * can highlight the last step; the others describe structure only. Each writer appends to one
 * string in document order, which in SVG is also the painting order. Small helpers format numbers,
 * escape text, measure it and build the IDs that tie elements together.
 */
#include "automata/GraphExport.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "automata/ArcTables.h"
#include "automata/GraphLayout.h"

namespace vantrel {
namespace {

using graph::ArcShape;
using graph::AutomatonPlace;
using graph::Point;
using graph::Rect;

// Used as the index range for the tables, the places and both arrays of GraphMarks, so all of them
// must cover 0 to 2.
constexpr int kAutomata = 3;

// Liberation Sans is metric-compatible with Arial: advance widths of ASCII 32..126 in
// thousandths of the font size.
constexpr short kAdvance[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '../
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0..?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @..O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P.._
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `..o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // p..~
};
// The font's ascent and descent, and its line spacing, in font sizes.
constexpr double kAscent = 0.905, kDescent = 0.212, kLineSpacing = 1.149;

// The widths in kAdvance hold for the first two families. With another font in front, the label
// boxes and the wrapping of names would no longer fit the text.
constexpr const char* kFontFamily = "Liberation Sans, Arial, Helvetica, sans-serif";

// Makes raw text fit for XML content and for attributes in double quotes; a single quote is left
// alone, so attributes must not be delimited with it. Going through the input once keeps the
// ampersand of an inserted entity from being escaped again. Bytes of multi-byte UTF-8 characters
// pass unchanged.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// A coordinate with at most two decimals and no trailing zeros.
std::string Num(double v) {
  char buf[32];
  // Adding 0.0 turns a negative zero into a plain one: -0.004 rounds to -0 and would otherwise
  // print with a sign.
  std::snprintf(buf, sizeof buf, "%.2f", std::round(v * 100) / 100 + 0.0);
  // With two decimals always printed, the zeros removed next end at the point at the latest: 12.50
  // becomes 12.5, while 100.00 becomes "100." and then 100, keeping the zeros of the whole part.
  std::string s(buf);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string P(Point p) { return Num(p.x) + "," + Num(p.y); }

std::string Str(std::string_view s) { return std::string(s); }

// The actions of an arc's label, as the table lists them after its condition.
std::vector<std::string_view> ActionsOf(std::string_view label) {
  // Splits at the first colon with a blank, then at each semicolon with a blank: "c: a; b" gives a
  // and b, and a label without a colon gives an empty list. The views point into the label's own
  // characters, so those must outlive the result.
  std::vector<std::string_view> out;
  const auto colon = label.find(": ");
  if (colon == std::string_view::npos) return out;
  std::string_view rest = label.substr(colon + 2);
  while (!rest.empty()) {
    const auto semi = rest.find("; ");
    out.push_back(rest.substr(0, semi));
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 2);
  }
  return out;
}

// A text's baseline when it is centred vertically on `middle`.
double CentredBaseline(double middle, double pixels) {
  // Text reaches from the ascent above its baseline to the descent below it, so its middle lies
  // half their difference above the baseline. At 10 pixels the baseline is 3.465 below the middle,
  // as y grows downwards.
  return middle + (kAscent - kDescent) / 2 * pixels;
}

// Word wrapping as the window's name box does it: whole words, as many as fit on a line.
std::vector<std::string> Wrapped(std::string_view text, double width, double pixels) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const auto blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // The last word needs its own case: npos + 1 wraps to 0, so substr would return the whole text
    // again and the loop would not end.
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    const std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A line's first word is accepted whatever its width, so a word that is too long stands on its
    // own line and is not split.
    if (!line.empty() && TextWidth(tried, pixels) > width) {
      lines.push_back(line);
      line = std::string(word);
    } else {
      line = tried;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string StateId(int automaton, int state) {
  return "A" + std::to_string(automaton) + "_" + std::to_string(state);
}

// A state's name as part of an XML ID: its blanks as underscores.
std::string ScxmlStateId(int automaton, const StateInfo& s) {
  // An XML ID may not contain blanks. The automaton and state numbers in front keep it unique even
  // if two states share a name: state 2 of A0, if called "Two words", becomes A0_2_Two_words.
  std::string id = StateId(automaton, s.number) + "_";
  for (char c : s.name) id.push_back(c == ' ' ? '_' : c);
  return id;
}

// The number is the arc's index in its table, the same index that GraphMarks uses for the taken
// arc. Reordering a table therefore changes these IDs in every format.
std::string ArcId(int automaton, std::size_t arc) {
  return "A" + std::to_string(automaton) + "_arc" + std::to_string(arc);
}

std::string Title(const AutomatonTable& table, const AutomatonPlace& place) {
  std::string title = Str(table.name);
  if (!place.nesting.empty()) title += "  (" + Str(place.nesting) + ")";
  return title;
}

// y is the baseline and not the top of the text. The text is escaped here, so callers pass it raw;
// the fill colour and the anchor go in as they are. An empty anchor leaves the attribute out, and
// the text then starts at x.
void SvgText(std::string& out, double x, double y, double pixels, bool bold, const char* anchor,
             const std::string& fill, std::string_view text) {
  out += "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" font-size=\"" + Num(pixels) + "\"";
  if (bold) out += " font-weight=\"bold\"";
  if (*anchor) out += std::string(" text-anchor=\"") + anchor + "\"";
  out += " fill=\"" + fill + "\">" + Escaped(text) + "</text>";
}

}  // namespace

// Adds up the table's widths and scales them to the font size: "A0" at 10 pixels is (667 + 556) /
// 1000 * 10 = 12.23. Bold has no table of its own and counts as 8 percent wider. Bytes outside 32
// to 126 count 556 each, so a character of several UTF-8 bytes is counted once per byte.
double TextWidth(std::string_view text, double pixels, bool bold) {
  double units = 0;
  for (char c : text) {
    // Without the cast a byte above 127 could be negative where char is signed.
    const auto u = static_cast<unsigned char>(c);
    units += u >= 32 && u < 127 ? kAdvance[u - 32] : 556;
  }
  return units / 1000 * pixels * (bold ? 1.08 : 1.0);
}

// Only these exact lower-case names are known; any other text, the empty one included, gives
// nullopt.
std::optional<GraphFormat> GraphFormatNamed(std::string_view name) {
  if (name == "svg") return GraphFormat::kSvg;
  if (name == "dot") return GraphFormat::kDot;
  if (name == "scxml") return GraphFormat::kScxml;
  return std::nullopt;
}

// The marks matter only to the SVG; the other two formats come out the same whatever the last step
// was.
std::string Graphs(GraphFormat format, const GraphMarks& marks) {
  switch (format) {
    case GraphFormat::kSvg:
      return GraphsSvg(marks);
    case GraphFormat::kDot:
      return GraphsDot();
    case GraphFormat::kScxml:
      return GraphsScxml();
  }
  // Reached only with a value that is none of the three enumerators.
  return {};
}

// Draws each automaton in its own frame in three passes, arcs, states and labels, because later
// SVG elements cover earlier ones. Red marks the taken arc and a yellow fill the current state.
std::string GraphsSvg(const GraphMarks& marks) {
  const std::string taken = "#d32f2f", arcColour = "#5a5a5a", labelColour = "#282828";
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(graph::kCanvasWidth) +
         "\" height=\"" + Num(graph::kCanvasHeight) + "\" viewBox=\"0 0 " +
         Num(graph::kCanvasWidth) + " " + Num(graph::kCanvasHeight) + "\" font-family=\"" +
         kFontFamily + "\">\n";
  out += "<title>Vantrel: the automata A0, A1 and A2</title>\n";
  out += "<rect width=\"" + Num(graph::kCanvasWidth) + "\" height=\"" + Num(graph::kCanvasHeight) +
         "\" fill=\"#ffffff\"/>\n";
  for (int a = 0; a < kAutomata; ++a) {
    const AutomatonTable& table = TableOf(a);
    const AutomatonPlace& place = graph::PlaceOf(a);
    // An index into the table's arcs; a value outside its range means that no arc is highlighted.
    const int takenArc = marks.arcs[static_cast<std::size_t>(a)];
    const int current = marks.states[static_cast<std::size_t>(a)];
    const Rect& f = place.frame;
    out += "<g class=\"automaton\" id=\"A" + std::to_string(a) + "\">\n";
    // The frame and the title; the nested automata get a dashed frame.
    out += "<rect x=\"" + Num(f.x) + "\" y=\"" + Num(f.y) + "\" width=\"" + Num(f.width) +
           "\" height=\"" + Num(f.height) + "\" rx=\"8\" fill=\"" +
           (a == 0 ? "#fafafa" : "#f6f8fc") + "\" stroke=\"#a0a0a0\" stroke-width=\"1\"" +
           (a == 0 ? "" : " stroke-dasharray=\"4 2\"") + "/>\n";
    // Adding the ascent to the offset puts the top of the title, not its baseline, 6 pixels below
    // the frame's edge.
    SvgText(out, f.x + 10, f.y + 6 + kAscent * 14, 14, true, "", "#000000", Title(table, place));
    out += "\n";
    // Compares the marks of all automata with the defaults. An export without marks has no
    // captions, but as soon as one automaton is marked, each frame gets one, and those without a
    // valid taken arc read "not run".
    if (marks.states != GraphMarks{}.states || marks.arcs != GraphMarks{}.arcs) {
      // What the last step did, spelled out under the title, as the window shows it.
      std::string caption = "Last step: not run";
      std::string colour = "#6e6e6e";
      if (takenArc >= 0 && takenArc < static_cast<int>(table.arcs.size())) {
        const ArcInfo& arc = table.arcs[static_cast<std::size_t>(takenArc)];
        caption = "Last step: " + std::to_string(arc.from) + " \u2192 " + std::to_string(arc.to) +
                  "   " + Str(arc.label);
        colour = taken;
      }
      SvgText(out, f.x + 10, f.y + 26 + kAscent * 11, 11, false, "", colour, caption);
      out += "\n";
    }

    // The arcs, the taken one last so that nothing covers it; then the states; then the labels.
    const std::vector<ArcShape> shapes = graph::ArcShapes(a);
    // With five arcs and arc 2 taken the order is 0, 1, 3, 4, 2. Without a valid taken arc it is
    // plain table order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < shapes.size(); ++i)
      if (static_cast<int>(i) != takenArc) order.push_back(i);
    if (takenArc >= 0 && takenArc < static_cast<int>(shapes.size()))
      order.push_back(static_cast<std::size_t>(takenArc));
    for (std::size_t i : order) {
      const ArcShape& s = shapes[i];
      // Shapes and table arcs share one index, so the layout must return one shape per arc in the
      // table's order.
      const ArcInfo& arc = table.arcs[i];
      const bool isTaken = static_cast<int>(i) == takenArc;
      const std::string& colour = isTaken ? taken : arcColour;
      out += "<g class=\"arc\" id=\"" + ArcId(a, i) + "\" data-from=\"" + std::to_string(arc.from) +
             "\" data-to=\"" + std::to_string(arc.to) + "\"><title>" + std::to_string(arc.from) +
             " \u2192 " + std::to_string(arc.to) + ": " + Escaped(arc.label) + "</title>";
      // An arc from a state to itself needs a cubic curve with two control points to form a loop;
      // the others are quadratic curves and use only control1.
      out += "<path d=\"M" + P(s.start) +
             (s.loop ? " C" + P(s.control1) + " " + P(s.control2) : " Q" + P(s.control1)) + " " +
             P(s.end) + "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" +
             (isTaken ? "3.2" : "1.3") + "\"/>";
      const auto head = graph::ArrowHead(s.end, s.tipDirection);
      out += "<polygon points=\"" + P(head[0]) + " " + P(head[1]) + " " + P(head[2]) +
             "\" fill=\"" + colour + "\"/></g>\n";
    }
    for (const StateInfo& st : table.states) {
      // Places are looked up by state number, not by the state's position in the table.
      const Point c = place.states[static_cast<std::size_t>(st.number)].center;
      const bool isCurrent = st.number == current;
      out += "<g class=\"state\" id=\"" + StateId(a, st.number) + "\"><title>" +
             std::to_string(st.number) + " " + Escaped(st.name) + "</title>";
      out += "<circle cx=\"" + Num(c.x) + "\" cy=\"" + Num(c.y) + "\" r=\"" +
             Num(graph::kStateRadius) + "\" fill=\"" + (isCurrent ? "#ffca28" : "#ffffff") +
             "\" stroke=\"" + (isCurrent ? "#000000" : "#464646") + "\" stroke-width=\"" +
             (isCurrent ? "2.5" : "1.5") + "\"/>";
      const Rect nb = graph::NumberBox(c);
      SvgText(out, nb.x + nb.width / 2, CentredBaseline(nb.y + nb.height / 2, 15), 15, true,
              "middle", "#000000", std::to_string(st.number));
      const Rect name = graph::NameBox(c);
      // The first line hangs from the top of the name box, and each further one lies 11.49 pixels
      // lower. Wrapping limits only the width, so a long name may run below the box.
      double baseline = name.y + kAscent * 10;
      for (const std::string& line : Wrapped(st.name, name.width, 10)) {
        SvgText(out, name.x + name.width / 2, baseline, 10, false, "middle", "#000000", line);
        baseline += kLineSpacing * 10;
      }
      out += "</g>\n";
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const ArcShape& s = shapes[i];
      const bool isTaken = static_cast<int>(i) == takenArc;
      // Measured in bold when the label will be drawn bold, or the wider text would outgrow its
      // background. The text is centred, so the extra 6 leaves 3 pixels on either side.
      const double width = TextWidth(s.condition, 11, isTaken) + 6;
      const double height = (kAscent + kDescent) * 11 + 2;
      const Rect box = graph::LabelBox(s, width, height, f);
      // The suffix is needed because the arc's own group already has the plain ID, and IDs must be
      // unique within the document.
      out += "<g class=\"arc-label\" id=\"" + ArcId(a, i) + "-label\">";
      out += "<rect x=\"" + Num(box.x) + "\" y=\"" + Num(box.y) + "\" width=\"" + Num(box.width) +
             "\" height=\"" + Num(box.height) +
             "\" rx=\"3\" fill=\"#ffffff\" fill-opacity=\"0.84\"/>";
      SvgText(out, box.x + box.width / 2, CentredBaseline(box.y + box.height / 2, 11), 11, isTaken,
              "middle", isTaken ? taken : labelColour, s.condition);
      out += "</g>\n";
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

// Writes one subgraph per automaton. Positions are left to Graphviz, and the arcs carry their
// whole label, where the SVG shows only the condition and puts the rest in the tooltip.
std::string GraphsDot() {
  auto escaped = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      // Inside a quoted DOT string a quote would end the string and a backslash would start an
      // escape, so both get a backslash in front.
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    return out;
  };
  auto quoted = [&](std::string_view text) { return "\"" + escaped(text) + "\""; };
  std::string out;
  out +=
      "// The automata of the Vantrel lift: A0 the controller, with the cabin drive A1 and the\n";
  out +=
      "// doors A2 nested in it. A state is labelled with its number and name, an arc with its\n";
  out += "// condition and actions.\n";
  out += "digraph vantrel {\n";
  out += "  graph [fontname=\"Liberation Sans\", fontsize=14, labeljust=l];\n";
  out += "  node [shape=circle, fontname=\"Liberation Sans\", fontsize=11];\n";
  out += "  edge [fontname=\"Liberation Sans\", fontsize=9];\n";
  for (int a = 0; a < kAutomata; ++a) {
    const AutomatonTable& table = TableOf(a);
    const AutomatonPlace& place = graph::PlaceOf(a);
    std::string title = Str(table.name);
    if (!place.nesting.empty()) title += " (" + Str(place.nesting) + ")";
    // Graphviz draws a box with a label around a subgraph only if its name starts with "cluster".
    out += "  subgraph cluster_A" + std::to_string(a) + " {\n";
    out += "    label=" + quoted(title) + ";\n";
    if (a > 0) out += "    style=dashed;\n";
    // The label is put together by hand because quoted() would double the backslash of the line
    // break between number and name. The nodes are declared before the arcs; an arc naming an
    // undeclared node would silently create one.
    for (const StateInfo& s : table.states)
      out += "    " + StateId(a, s.number) + " [label=" + "\"" + std::to_string(s.number) + "\\n" +
             escaped(s.name) + "\"];\n";
    for (std::size_t i = 0; i < table.arcs.size(); ++i) {
      const ArcInfo& arc = table.arcs[i];
      out += "    " + StateId(a, arc.from) + " -> " + StateId(a, arc.to) +
             " [id=" + quoted(ArcId(a, i)) + ", label=" + quoted(arc.label) + "];\n";
    }
    out += "  }\n";
  }
  out += "}\n";
  return out;
}

// Nests the document as SCXML wants it: one parallel element, a region per automaton, its states,
// and in each state the transitions that leave it.
std::string GraphsScxml() {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<!-- The automata of the Vantrel lift, running side by side: A0 the controller, with\n";
  out += "     the cabin drive A1 and the doors A2, which it runs within its own step. The\n";
  out += "     conditions (cond) and actions (log) are the tables' own text: predicates x,\n";
  out += "     actions z and events e of the model, so the document describes the automata\n";
  out += "     and is not meant to be run by an interpreter as it stands. -->\n";
  // The attributes with the vantrel prefix below depend on this namespace declaration; without it
  // a namespace-aware parser would reject them.
  out +=
      "<scxml xmlns=\"http://www.w3.org/2005/07/scxml\" "
      "xmlns:vantrel=\"urn:vantrel:automata\" version=\"1.0\" name=\"vantrel\" "
      "initial=\"lift\">\n";
  out += "  <parallel id=\"lift\">\n";
  for (int a = 0; a < kAutomata; ++a) {
    const AutomatonTable& table = TableOf(a);
    const AutomatonPlace& place = graph::PlaceOf(a);
    // The first state in the table becomes the initial one, so the table must not be empty and has
    // to begin with the start state.
    out += "    <state id=\"A" + std::to_string(a) + "\" initial=\"" +
           ScxmlStateId(a, table.states[0]) + "\" vantrel:name=\"" + Escaped(table.name) + "\"";
    if (!place.nesting.empty()) out += " vantrel:nesting=\"" + Escaped(place.nesting) + "\"";
    out += ">\n";
    for (const StateInfo& s : table.states) {
      out += "      <state id=\"" + ScxmlStateId(a, s) + "\" vantrel:number=\"" +
             std::to_string(s.number) + "\" vantrel:name=\"" + Escaped(s.name) + "\">\n";
      for (std::size_t i = 0; i < table.arcs.size(); ++i) {
        const ArcInfo& arc = table.arcs[i];
        // Each state picks its own arcs out of the whole table. They keep the table's order, which
        // matters in SCXML, where the earlier of two enabled transitions in a state wins.
        if (arc.from != s.number) continue;
        const std::vector<std::string_view> actions = ActionsOf(arc.label);
        // Here arc.to serves as an index, so a state's number must equal its position in the
        // table; otherwise the target would name a different state.
        out += "        <transition target=\"" +
               ScxmlStateId(a, table.states[static_cast<std::size_t>(arc.to)]) + "\" cond=\"" +
               Escaped(graph::ConditionOf(arc.label)) + "\" vantrel:arc=\"" + ArcId(a, i) +
               "\" vantrel:label=\"" + Escaped(arc.label) + "\"";
        if (actions.empty()) {
          out += "/>\n";
          continue;
        }
        out += ">\n";
        // One log element per action, in the order of the label, since SCXML runs a transition's
        // content in document order.
        for (std::string_view action : actions)
          out += "          <log label=\"" + Escaped(action) + "\"/>\n";
        out += "        </transition>\n";
      }
      out += "      </state>\n";
    }
    out += "    </state>\n";
  }
  out += "  </parallel>\n";
  out += "</scxml>\n";
  return out;
}

}  // namespace vantrel
