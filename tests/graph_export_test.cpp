// The automata exported: the DOT and the SCXML name every state and arc of the tables exactly
// once, the SVG holds one element per state and arc, each as the tables give it and placed as
// the layout places it; the documents are well-formed, the SCXML keeps SCXML's structure, the DOT
// renders with Graphviz and the SVG with librsvg where they are installed; vantrel-run --graphs
// writes them to standard output or through the atomic save.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "TempDir.h"
#include "automata/ArcTables.h"
#include "automata/GraphExport.h"
#include "automata/GraphLayout.h"

namespace vantrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Counts matches that do not overlap, since each search starts after the last match. The needle
// must not be empty: the position would then never move on and the loop would not end.
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// Builds the id by which the tests look up an arc in the documents: automaton a, then the arc's
// index in that automaton's table, both from 0. Automaton 1 and index 6 give "A1_arc6".
std::string ArcId(int a, std::size_t i) {
  return "A" + std::to_string(a) + "_arc" + std::to_string(i);
}

// Splits a label of the form "condition: action; action" at its first ": " and returns the actions
// in order. "x: a; b" gives "a" and "b"; a label without ": " has no actions and gives an empty
// list.
std::vector<std::string> ActionsOf(std::string_view label) {
  std::vector<std::string> out;
  const auto colon = label.find(": ");
  if (colon == std::string_view::npos) return out;
  std::string rest(label.substr(colon + 2));
  // Each turn takes the text before "; " and erases it with the separator, so "a; b" leaves "b".
  // The last action has no separator after it and is added once the loop ends.
  for (std::size_t semi; (semi = rest.find("; ")) != std::string::npos; rest.erase(0, semi + 2))
    out.push_back(rest.substr(0, semi));
  out.push_back(rest);
  return out;
}

// The elements of an XML document as the exports write it: no CDATA, comments and the
// declaration skipped; each element with its attributes (entities resolved), its parent and
// the text right after its start tag.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  // Index of the enclosing element in the vector Elements returns, or -1 for the root.
  int parent = -1;
  // Stops at the next tag, so text after a child element is not kept; an element closed in its own
  // start tag has none.
  std::string text;
  // A missing attribute reads as an empty string, so the tests cannot tell it from one that is
  // present but empty.
  std::string operator[](const std::string& key) const {
    auto it = attributes.find(key);
    return it == attributes.end() ? "" : it->second;
  }
};

std::string Unescaped(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  // The ampersand comes last: "&amp;lt;" must end as the text "&lt;", and resolving "&amp;" first
  // would turn it into "<".
  for (auto [from, to] : entities)
    for (std::size_t at; (at = s.find(from)) != std::string::npos;)
      s.replace(at, std::strlen(from), to);
  return s;
}

// Walks from one "<" to the next and keeps a stack of the elements still open, whose top is the
// parent of the next one found. The result is in document order, so a parent stands before its
// children and the root comes first.
std::vector<Element> Elements(const std::string& xml) {
  std::vector<Element> out;
  std::vector<int> open;
  for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at)) {
    if (xml.compare(at, 4, "<!--") == 0) {
      // Jumps past the whole comment, so a "<" inside it is not taken for a tag.
      at = xml.find("-->", at) + 3;
      continue;
    }
    if (xml.compare(at, 2, "<?") == 0) {
      at = xml.find("?>", at) + 2;
      continue;
    }
    // The tag is taken to end at the first ">", so attribute values must have theirs written as an
    // entity, or the tag would be cut short.
    const std::size_t end = xml.find('>', at);
    if (xml[at + 1] == '/') {
      // An end tag closes the innermost open element without comparing names; the xmllint test is
      // the one that checks they match.
      open.pop_back();
      at = end + 1;
      continue;
    }
    std::string tag = xml.substr(at + 1, end - at - 1);
    // An element that closes itself loses its slash here, so it does not end up in the name, and
    // is later kept off the stack and given no text.
    const bool empty = !tag.empty() && tag.back() == '/';
    if (empty) tag.pop_back();
    Element e;
    e.parent = open.empty() ? -1 : open.back();
    std::size_t i = tag.find_first_of(" \n");
    e.name = tag.substr(0, i);
    // Each turn reads one attribute and leaves i after its closing quote. In the tag a b="1", i
    // starts at 1, eq is 3 and close is 6: the key " b" is trimmed to "b", the value is "1", and i
    // becomes 7, the end.
    while (i != std::string::npos && i < tag.size()) {
      const std::size_t eq = tag.find("=\"", i);
      if (eq == std::string::npos) break;
      const std::size_t close = tag.find('"', eq + 2);
      std::string key = tag.substr(i, eq - i);
      key.erase(0, key.find_first_not_of(" \n"));
      e.attributes[key] = Unescaped(tag.substr(eq + 2, close - eq - 2));
      i = close + 1;
    }
    const std::size_t next = xml.find('<', end);
    if (!empty) e.text = Unescaped(xml.substr(end + 1, next - end - 1));
    out.push_back(std::move(e));
    // The element is already in the vector, so its index is the size less one; its children will
    // take that as their parent.
    if (!empty) open.push_back(static_cast<int>(out.size()) - 1);
    at = end + 1;
  }
  EXPECT_TRUE(open.empty()) << "elements left open";
  return out;
}

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// std::system returns a wait status, not an exit code. A shell that did not exit normally gives
// -1, which no exit code from 0 to 255 can equal.
int Shell(const std::string& line) {
  const int raw = std::system(line.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(GraphExport, DotNamesEveryStateAndArcExactlyOnce) {
  const std::string dot = GraphsDot();
  int states = 0, arcs = 0;
  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& t = TableOf(a);
    const std::string n = "A" + std::to_string(a) + "_";
    for (const StateInfo& s : t.states) {
      // The doubled backslash puts a backslash and an n into the expected text, which DOT reads as
      // a line break within the label, not a real line end.
      const std::string line = "    " + n + std::to_string(s.number) + " [label=\"" +
                               std::to_string(s.number) + "\\n" + std::string(s.name) + "\"];\n";
      EXPECT_EQ(Count(dot, line), 1) << line;
      ++states;
    }
    for (std::size_t i = 0; i < t.arcs.size(); ++i) {
      const ArcInfo& arc = t.arcs[i];
      const std::string line = "    " + n + std::to_string(arc.from) + " -> " + n +
                               std::to_string(arc.to) + " [id=\"" + ArcId(a, i) + "\", label=\"" +
                               std::string(arc.label) + "\"];\n";
      EXPECT_EQ(Count(dot, line), 1) << line;
      ++arcs;
    }
    EXPECT_EQ(Count(dot, "subgraph cluster_A" + std::to_string(a) + " {"), 1);
  }
  // The totals are fixed numbers over the three tables, repeated in the SCXML, SVG and Graphviz
  // tests. A state or arc added to a table means changing them in each place.
  EXPECT_EQ(states, 15);
  EXPECT_EQ(arcs, 51);
  // Counting over the whole document finds arcs and states the tables do not have, which the loops
  // above would miss. State lines open with the label, arc lines with the id, so the second count
  // takes in states only.
  EXPECT_EQ(Count(dot, " -> "), arcs);
  EXPECT_EQ(Count(dot, " [label="), states);
}

TEST(GraphExport, ScxmlNamesEveryStateAndArcExactlyOnceInSCXMLsStructure) {
  const std::vector<Element> doc = Elements(GraphsScxml());
  ASSERT_FALSE(doc.empty());
  const Element& root = doc[0];
  EXPECT_EQ(root.name, "scxml");
  EXPECT_EQ(root["xmlns"], "http://www.w3.org/2005/07/scxml");
  EXPECT_EQ(root["version"], "1.0");
  // IDs are unique, and every element's initial names one of its children.
  std::map<std::string, int> ids;
  for (std::size_t i = 0; i < doc.size(); ++i)
    if (!doc[i]["id"].empty()) {
      // emplace inserts nothing when the id is already there and returns false, which is how a
      // duplicate shows.
      EXPECT_TRUE(ids.emplace(doc[i]["id"], static_cast<int>(i)).second) << doc[i]["id"];
    }
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (doc[i]["initial"].empty()) continue;
    auto it = ids.find(doc[i]["initial"]);
    ASSERT_NE(it, ids.end()) << doc[i]["initial"];
    // Finding the id somewhere is not enough: the element named as initial must be a direct child
    // of the one that names it.
    EXPECT_EQ(doc[static_cast<std::size_t>(it->second)].parent, static_cast<int>(i));
  }
  int transitions = 0;
  for (const Element& e : doc) transitions += e.name == "transition";
  EXPECT_EQ(transitions, 51);

  for (int a = 0; a < 3; ++a) {
    const AutomatonTable& t = TableOf(a);
    const auto automaton = ids.find("A" + std::to_string(a));
    ASSERT_NE(automaton, ids.end());
    EXPECT_EQ(doc[static_cast<std::size_t>(automaton->second)]["vantrel:name"], t.name);
    // Each state once, in its automaton, with its number and name.
    std::map<int, int> stateAt;  // number -> element
    for (std::size_t i = 0; i < doc.size(); ++i) {
      const Element& e = doc[i];
      if (e.name != "state" || e.parent != automaton->second) continue;
      const int number = std::stoi(e["vantrel:number"]);
      EXPECT_TRUE(stateAt.emplace(number, static_cast<int>(i)).second) << number;
      // The state's number also serves as its index in the table, so the tables must list their
      // states in order from 0.
      EXPECT_EQ(e["vantrel:name"], t.states[static_cast<std::size_t>(number)].name);
    }
    // With no number repeated and each name matching its table entry, equal sizes mean no state is
    // left out.
    EXPECT_EQ(stateAt.size(), t.states.size());
    // Each arc once: from its state to its target in the same automaton, its condition as
    // cond, its actions as <log> lines in order.
    for (std::size_t i = 0; i < t.arcs.size(); ++i) {
      const ArcInfo& arc = t.arcs[i];
      std::vector<int> found;
      for (std::size_t k = 0; k < doc.size(); ++k)
        if (doc[k].name == "transition" && doc[k]["vantrel:arc"] == ArcId(a, i))
          found.push_back(static_cast<int>(k));
      // An ASSERT, since the lines below use found[0], which does not exist when nothing was
      // found.
      ASSERT_EQ(found.size(), 1u) << ArcId(a, i);
      const Element& tr = doc[static_cast<std::size_t>(found[0])];
      EXPECT_EQ(tr.parent, stateAt[arc.from]) << ArcId(a, i);
      // A target that is no known id looks up as 0, the root's index, and so does not match a
      // state's element.
      EXPECT_EQ(ids[tr["target"]], stateAt[arc.to]) << ArcId(a, i);
      EXPECT_EQ(tr["vantrel:label"], arc.label);
      EXPECT_EQ(tr["cond"], graph::ConditionOf(arc.label));
      std::vector<std::string> logs;
      // Children come in document order, so the order of the actions is compared too. A child
      // other than a log goes in as its bracketed name, which makes the comparison fail and shows
      // what was there.
      for (const Element& e : doc)
        if (e.parent == found[0]) logs.push_back(e.name == "log" ? e["label"] : "<" + e.name + ">");
      EXPECT_EQ(logs, ActionsOf(arc.label)) << ArcId(a, i);
    }
  }
}

TEST(GraphExport, SvgHoldsOneElementPerStateAndArcPlacedAsTheLayoutPlacesThem) {
  GraphMarks marks;
  // One entry per automaton: state 1 is current in the first, 0 in the second, 2 in the third. The
  // third arc entry, -1, is no arc's index.
  marks.states = {1, 0, 2};
  marks.arcs = {13, 6, -1};
  // The same checks run on the plain and the marked drawing, since marks must not add, drop or
  // move elements.
  for (const std::string& svg : {GraphsSvg(), GraphsSvg(marks)}) {
    const std::vector<Element> doc = Elements(svg);
    std::map<std::string, int> byClass;
    for (const Element& e : doc) byClass[e["class"]] += 1;
    EXPECT_EQ(byClass["automaton"], 3);
    EXPECT_EQ(byClass["state"], 15);
    EXPECT_EQ(byClass["arc"], 51);
    EXPECT_EQ(byClass["arc-label"], 51);
    auto child = [&](std::size_t parent, const std::string& name) -> const Element* {
      for (const Element& e : doc)
        if (e.parent == static_cast<int>(parent) && e.name == name) return &e;
      return nullptr;
    };
    // A missing id is recorded as a failure, and 0 is returned so that the caller still has an
    // index to go on with.
    auto find = [&](const std::string& id) -> std::size_t {
      for (std::size_t i = 0; i < doc.size(); ++i)
        if (doc[i]["id"] == id) return i;
      ADD_FAILURE() << "no element " << id;
      return 0;
    };
    for (int a = 0; a < 3; ++a) {
      const AutomatonTable& t = TableOf(a);
      for (const StateInfo& s : t.states) {
        const std::size_t g = find("A" + std::to_string(a) + "_" + std::to_string(s.number));
        EXPECT_EQ(doc[g]["class"], "state");
        ASSERT_TRUE(child(g, "title"));
        EXPECT_EQ(child(g, "title")->text, std::to_string(s.number) + " " + std::string(s.name));
        const Element* circle = child(g, "circle");
        ASSERT_TRUE(circle);
        const graph::Point c = graph::PlaceOf(a).states[static_cast<std::size_t>(s.number)].center;
        // The coordinates are read back from text and must equal the layout's almost to the last
        // bit, so the export has to write them with enough digits.
        EXPECT_DOUBLE_EQ(std::stod((*circle)["cx"]), c.x);
        EXPECT_DOUBLE_EQ(std::stod((*circle)["cy"]), c.y);
        const bool current = s.number == marks.states[static_cast<std::size_t>(a)];
        // Tells the two passes apart: only the drawing with marks differs from a plain one. In the
        // plain pass even the states named in marks must be white.
        const bool marked = svg != GraphsSvg();
        EXPECT_EQ((*circle)["fill"], current && marked ? "#ffca28" : "#ffffff") << s.name;
      }
      const std::vector<graph::ArcShape> shapes = graph::ArcShapes(a);
      for (std::size_t i = 0; i < t.arcs.size(); ++i) {
        const ArcInfo& arc = t.arcs[i];
        const std::size_t g = find(ArcId(a, i));
        EXPECT_EQ(doc[g]["class"], "arc");
        EXPECT_EQ(child(g, "title")->text, std::to_string(arc.from) + " \u2192 " +
                                               std::to_string(arc.to) + ": " +
                                               std::string(arc.label));
        const std::string d = (*child(g, "path"))["d"];
        // Looks at the path command after the first space, so the start point must be written
        // without one: "M1,2 Q3,4 5,6" gives Q. A loop is a cubic curve, any other arc a quadratic
        // one.
        EXPECT_EQ(d[d.find(' ') + 1], shapes[i].loop ? 'C' : 'Q') << ArcId(a, i);
        const std::size_t label = find(ArcId(a, i) + "-label");
        // The drawn label shows only the condition; the full label with its actions is in the
        // arc's title, checked above.
        EXPECT_EQ(child(label, "text")->text, graph::ConditionOf(arc.label));
      }
    }
  }
}

TEST(GraphExport, DocumentsAreWellFormedAndTheScxmlKeepsItsStructure) {
  if (!Installed("xmllint")) GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
  TempDir dir;
  WriteFile(dir.path / "g.svg", GraphsSvg());
  WriteFile(dir.path / "g.scxml", GraphsScxml());
  const std::string d = dir.path.string();
  EXPECT_EQ(Shell("xmllint --noout " + d + "/g.svg"), 0);
  EXPECT_EQ(Shell("xmllint --noout --schema " VANTREL_TESTS "/scxml/scxml-structure.xsd " + d +
                  "/g.scxml 2>" + d + "/err"),
            0)
      << ReadFile(dir.path / "err");
  // The schema rejects what SCXML does not allow.
  std::string bad = GraphsScxml();
  // Renames the first log element only. Without this check, a schema that accepted everything
  // would go unnoticed.
  bad.replace(bad.find("<log "), 5, "<raise ");
  WriteFile(dir.path / "bad.scxml", bad);
  EXPECT_NE(Shell("xmllint --noout --schema " VANTREL_TESTS "/scxml/scxml-structure.xsd " + d +
                  "/bad.scxml 2>/dev/null"),
            0);
  // The W3C's own schema, where one is given.
  if (const char* w3c = std::getenv("VANTREL_SCXML_XSD"); w3c && *w3c) {
    EXPECT_EQ(Shell("xmllint --noout --schema " + std::string(w3c) + " " + d + "/g.scxml"), 0);
  }
}

TEST(GraphExport, TheDotRendersWithGraphviz) {
  if (!Installed("dot")) GTEST_SKIP() << "Graphviz's dot is not installed";
  TempDir dir;
  WriteFile(dir.path / "g.dot", GraphsDot());
  const std::string d = dir.path.string();
  ASSERT_EQ(Shell("dot -Tsvg " + d + "/g.dot >" + d + "/out.svg 2>" + d + "/err"), 0)
      << ReadFile(dir.path / "err");
  // Graphviz can warn on standard error and still exit with 0, so the status alone would not show
  // it.
  EXPECT_EQ(ReadFile(dir.path / "err"), "");  // no warning either
  const std::string out = ReadFile(dir.path / "out.svg");
  EXPECT_EQ(Count(out, "class=\"node\""), 15);
  EXPECT_EQ(Count(out, "class=\"edge\""), 51);
  EXPECT_EQ(Count(out, "class=\"cluster\""), 3);
  // Graphviz carries the id attribute of an edge over into its SVG, so each arc can be found again
  // by the id the DOT gave it.
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < TableOf(a).arcs.size(); ++i)
      EXPECT_EQ(Count(out, "id=\"" + ArcId(a, i) + "\""), 1) << ArcId(a, i);
}

TEST(GraphExport, TheSvgRendersWithLibrsvg) {
  if (!Installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed (librsvg2-bin)";
  TempDir dir;
  WriteFile(dir.path / "g.svg", GraphsSvg());
  const std::string d = dir.path.string();
  ASSERT_EQ(Shell("rsvg-convert " + d + "/g.svg -o " + d + "/g.png 2>" + d + "/err"), 0)
      << ReadFile(dir.path / "err");
  // A PNG file starts with the byte 0x89 and then the letters PNG, hence the offset of 1.
  EXPECT_EQ(ReadFile(dir.path / "g.png").substr(1, 3), "PNG");
}

TEST(VantrelRunGraphs, WritesEachFormatToStandardOutputOrThroughTheAtomicSave) {
  TempDir dir;
  const std::string d = dir.path.string();
  // Gives one case a file to replace; the exact comparison later shows that nothing of the old
  // text is left.
  WriteFile(dir.path / "old.dot", "an older file, longer than nothing at all\n");
  struct Case {
    std::string args;
    // The cases expect 0 for success, 1 when the file cannot be written, and 2 for wrong
    // arguments.
    int status;
    std::string out;   // standard output exactly
    std::string file;  // the file named, exactly ("" when none)
    std::string err;   // a part of standard error, or "" for nothing
  };
  // The last two cases cannot be written: one names a file in a folder that does not exist, the
  // other names a folder itself. Both must name the path in the message.
  const Case cases[] = {
      {"--graphs=dot", 0, GraphsDot(), "", ""},
      {"--graphs=svg -", 0, GraphsSvg(), "", ""},
      {"--graphs=scxml " + d + "/g.scxml", 0, "", GraphsScxml(), ""},
      {"--graphs=dot " + d + "/old.dot", 0, "", GraphsDot(), ""},
      {"--graphs=png", 2, "", "", "unknown graph format \"png\": svg, dot or scxml"},
      {"--graphs=dot a b", 2, "", "", "--graphs writes one file at most"},
      {"--graphs=dot " + d + "/missing/g.dot", 1, "", "", d + "/missing/g.dot"},
      {"--graphs=dot " + d, 1, "", "", d},
  };
  for (const Case& c : cases) {
    // The arguments go to the shell unquoted, so that "a b" becomes two of them; the temporary
    // folder's path must therefore hold no spaces. Each run overwrites out and err, so they are
    // read before the next.
    const int status =
        Shell(std::string(VANTREL_RUN) + " " + c.args + " >" + d + "/out 2>" + d + "/err");
    EXPECT_EQ(status, c.status) << c.args;
    EXPECT_EQ(ReadFile(dir.path / "out"), c.out) << c.args;
    const std::string err = ReadFile(dir.path / "err");
    if (c.err.empty())
      EXPECT_EQ(err, "") << c.args;
    else
      EXPECT_NE(err.find(c.err), std::string::npos) << c.args << ": " << err;
    // The file name is what follows the first blank. It is used only where a file is expected, so
    // the "-" for standard output is not read as a file.
    const std::size_t blank = c.args.find(' ');
    if (!c.file.empty()) {
      EXPECT_EQ(ReadFile(c.args.substr(blank + 1)), c.file) << c.args;
    }
  }
  // Nothing but the files named is left in the folder.
  EXPECT_EQ(dir.Listing(), "err\ng.scxml\nold.dot\nout\n");
}

}  // namespace
}  // namespace vantrel
