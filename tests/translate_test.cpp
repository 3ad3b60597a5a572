/*
 * Checks that Russian protocol lines are recognised and turned into English, both line by line and
 * over whole texts. Small helpers build Russian lines in code page 1251 through the protocol's own
 * formatter. They also compose the expected English from the message table and the values the
 * recogniser returned. The tests then compare the translator with that expectation, with fixed
 * sentence pairs, and with recorded protocols read from a folder. A recognised line carries an
 * index into the message table, an indent and its argument values, and most checks rest on these
 * three.
 */
#include "protocol/Translate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "protocol/Cp1251.h"
#include "protocol/Messages.h"
#include "protocol/MessagesEnglish.h"
#include "protocol/Protocol.h"

namespace vantrel {
namespace {

// A character that code page 1251 cannot hold fails the test here but does not stop it; the caller
// gets whatever was converted.
std::string Cp(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251(utf8, out));
  return out;
}

// The translator appends to its output, so each call starts from an empty string to get this line
// alone.
std::string English(std::string_view line) {
  std::string out;
  AppendEnglishLineUtf8(line, out);
  return out;
}

// Formats `fmt` with every placeholder given as text, through the protocol's own formatter,
// and returns the line without its CR LF.
std::string Format(int indent, const Fmt& fmt, const std::vector<std::string>& args) {
  // A new protocol for each call, so that Bytes() holds this one line and nothing before it.
  Protocol p;
  // AppendLine takes its values as a braced list, whose length is fixed when compiled, so each
  // count needs its own call. The last case reads args[3], so the list must hold at least four
  // values there; a fifth would be dropped.
  switch (args.size()) {
    case 0:
      p.AppendLine(indent, fmt);
      break;
    case 1:
      p.AppendLine(indent, fmt, {args[0]});
      break;
    case 2:
      p.AppendLine(indent, fmt, {args[0], args[1]});
      break;
    case 3:
      p.AppendLine(indent, fmt, {args[0], args[1], args[2]});
      break;
    default:
      p.AppendLine(indent, fmt, {args[0], args[1], args[2], args[3]});
      break;
  }
  std::string s(p.Bytes());
  // Drops the two bytes of CR LF.
  s.resize(s.size() - 2);
  return s;
}

// The table says how many entries of r.args belong to this message; entries past argCount are not
// read. r.message must therefore be a valid index, which is why callers first assert that the line
// was recognised.
std::vector<std::string> ArgsOf(const RecognisedLine& r) {
  std::vector<std::string> out;
  for (std::size_t a = 0; a < msg::kEnglish[r.message].russian->argCount; ++a)
    out.emplace_back(r.args[a]);
  return out;
}

// The cast matters where char is signed: a Cyrillic byte such as 0xCF would be negative there,
// compare below 0x80 and pass as ASCII.
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The English line a recognised line must give: the English message filled with the same
// values, the name decoded, the direction word translated.
std::string ExpectedEnglish(const RecognisedLine& r) {
  const msg::EnglishMessage& m = msg::kEnglish[r.message];
  // The values keep their positions, so this works on the rule that the English message takes its
  // arguments in the same order as the Russian one.
  std::vector<std::string> args = ArgsOf(r);
  for (std::size_t a = 0; a < args.size(); ++a) {
    // Numbers read the same in both languages and go through untouched.
    if (m.english.kind[a] != 's') continue;
    // A word that is neither direction becomes "?", so a wrongly recognised line shows up as a
    // mismatch instead of slipping through. An event such as e1 takes the other branch, where
    // decoding leaves its ASCII letters as they are.
    if (m.text == msg::TextArg::kDirection)
      args[a] = args[a] == msg::kUp.View() ? "up" : args[a] == msg::kDown.View() ? "down" : "?";
    else
      args[a] = Cp1251ToUtf8(args[a]);
  }
  // The text values are already UTF-8 here, and the formatter copies their bytes into the line.
  return Format(static_cast<int>(r.indent), m.english, args);
}

// Splits at CR LF only, so a bare LF stays inside its line. "a\r\n\r\nb" gives "a", "" and "b",
// while a text that ends in CR LF gets no extra empty line. The views point into the caller's
// bytes, which must outlive them.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find("\r\n", pos);
    // An unfinished last line runs to the end of the text; pos then lands two past the size and
    // the loop ends.
    if (end == std::string_view::npos) end = bytes.size();
    out.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

TEST(Translate, TheEnglishTableCoversEveryMessageOnce) {
  // Messages are told apart by the address of their format, so two table rows for the same Russian
  // message would fail the insert.
  std::set<const Fmt*> seen;
  for (const msg::EnglishMessage& m : msg::kEnglish) EXPECT_TRUE(seen.insert(m.russian).second);
  // 12 run lines, 19 of the controller, 11 of the cabin drive, 8 of the doors, 2 step
  // markers, 6 event lines.
  EXPECT_EQ(seen.size(), 58u);
}

TEST(Translate, EveryMessageWithSampleValuesIsRecognisedAsItselfAndTranslated) {
  for (std::size_t m = 0; m < msg::kEnglishCount; ++m) {
    const Fmt& ru = *msg::kEnglish[m].russian;
    std::vector<std::string> args;
    // The numbers differ from slot to slot, -7 and -8 or 4294967295 and 4294967294, so values
    // returned in the wrong order are noticed. They also try the minus sign and the top of the
    // unsigned 32-bit range.
    for (std::size_t a = 0; a < ru.argCount; ++a)
      // Each text slot holds what the model writes there: a direction, an event, a name.
      args.push_back(ru.kind[a] == 's'
                         ? (msg::kEnglish[m].text == msg::TextArg::kDirection
                                ? std::string(msg::kDown.View())
                            : msg::kEnglish[m].text == msg::TextArg::kEvent ? std::string("e1")
                                                                            : Cp("Пётр 2"))
                     : ru.kind[a] == 'd' ? std::to_string(-7 - static_cast<int>(a))
                                         : std::to_string(4294967295u - a));
    const std::string line = Format(3, ru, args);
    RecognisedLine r;
    // An assertion, because the checks below read r and use its message as an index.
    ASSERT_TRUE(RecogniseLine(line, r)) << Cp1251ToUtf8(line);
    // Being recognised is not enough: a different message whose pattern also fits this line would
    // give another index.
    EXPECT_EQ(r.message, m) << Cp1251ToUtf8(line);
    EXPECT_EQ(r.indent, 3u);
    EXPECT_EQ(ArgsOf(r), args);
    EXPECT_EQ(English(line), ExpectedEnglish(r));
  }
}

// The expected sentences are written out here, so a wrong wording in the English table is caught;
// ExpectedEnglish takes its wording from that same table and could not see it.
TEST(Translate, KnownLinesReadAsWritten) {
  struct Case {
    const char* russian;
    const char* english;
  };
  const Case cases[] = {
      {"    x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 1",
       "    x2_1: Have new calls come in (at the previous step)? - returned 1"},
      {"x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул -1",
       "x2_1: Have new calls come in (at the previous step)? - returned -1"},
      {">>>>> Шаг 17. Начало >>>>>", ">>>>> Step 17. Beginning >>>>>"},
      {"<<<<< Шаг 4294967295. Конец <<<<<", "<<<<< Step 4294967295. End <<<<<"},
      {" Автомат A0 запущен в состоянии 0 с событием e1",
       " Automaton A0 started in state 0 with event e1"},
      {"    Автомат A2 запущен в состоянии 3 с событием ",
       "    Automaton A2 started in state 3 with event "},
      {"    z4_0(-1): Установить значение таймера равное -1", "    z4_0(-1): Set the timer to -1"},
      {"       z1_1(): Открыть дверь на текущем этаже на единицу",
       "       z1_1(): Open the door at the current floor by one unit"},
      {"    x3_1: Значение индикатора - \"GOINGDOWN\" - вернул 0",
       "    x3_1: Is the indicator's value \"GOINGDOWN\"? - returned 0"},
      {" ** Поступил вызов на движение вверх с 3 этажа",
       " ** A call to travel up came in from floor 3"},
      {" ** Поступил вызов на движение вниз с 0 этажа",
       " ** A call to travel down came in from floor 0"},
      {" ** Из кабины лифта поступил вызов на движение на 4 этаж",
       " ** A call to travel to floor 4 came in from the cabin"},
      {" ** Пассажир Human#7 с этажа 0 решил попасть на этаж 4 (готов ждать 600 единиц времени)",
       " ** Passenger Human#7 on floor 0 has decided to get to floor 4 (ready to wait 600 units "
       "of time)"},
      {" ** Пассажир Маша вошёл в лифт на этаже 2",
       " ** Passenger Маша entered the lift at floor 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(English(Cp(c.russian)), c.english) << c.russian;
}

// Names that read like protocol text still come through whole, and the line is read as the
// passenger message it is.
TEST(Translate, TrickyNamesSurviveInEveryPassengerMessage) {
  // The names imitate format placeholders, the tails of the passenger messages and whole protocol
  // lines, and some are empty or have spaces at their edges. A recogniser that cut the name at the
  // first familiar phrase would return too short a name or the wrong message.
  const std::string names[] = {
      "",
      "?",
      "%d",
      "%s %u%",
      " ** Пассажир ",
      " решил пойти пешком",
      "решил пойти пешком",
      " приехал на этаж 3",
      " вошёл в лифт на этаже 4",
      " с этажа 1 решил попасть на этаж 2 (готов ждать 3 единиц времени)",
      "Автомат A0 сохранил состояние 1",
      ">>>>> Шаг 1. Начало >>>>>",
      "x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 0",
      "-",
      "42",
      "Bob 7 ",
      "  ",
      "Пётр Ёлкин",
  };
  struct Family {
    // Kept as a reference, since the test compares the address of this format with the one in the
    // table; a copy would have another address.
    const Fmt& fmt;
    std::vector<std::string> rest;
  };
  // The values that follow the name. With the name added, the first family has four, as many as
  // Format passes on.
  const Family families[] = {
      {msg::kHumanEnters, {"1", "2", "600"}},
      {msg::kHumanBoards, {"3"}},
      {msg::kHumanArrives, {"0"}},
      {msg::kHumanWalks, {}},
  };
  for (const std::string& utf8 : names) {
    const std::string name = Cp(utf8);
    for (const Family& f : families) {
      std::vector<std::string> args{name};
      args.insert(args.end(), f.rest.begin(), f.rest.end());
      const std::string line = Format(0, f.fmt, args);
      RecognisedLine r;
      ASSERT_TRUE(RecogniseLine(line, r)) << Cp1251ToUtf8(line);
      EXPECT_EQ(msg::kEnglish[r.message].russian, &f.fmt) << Cp1251ToUtf8(line);
      EXPECT_EQ(ArgsOf(r), args) << Cp1251ToUtf8(line);
      const std::string english = English(line);
      EXPECT_EQ(english, ExpectedEnglish(r));
      // Built from the UTF-8 name, so its size counts bytes and can be used to cut the English
      // line just after the name.
      const std::string head = " ** Passenger " + utf8;
      // Must stop the test on failure: for a line shorter than head, the substr call below would
      // throw.
      ASSERT_EQ(english.substr(0, head.size()), head) << english;
      EXPECT_TRUE(IsAscii(english.substr(head.size()))) << english;
    }
  }
}

// The near misses each break one thing: a missing number, a stray character after it, a minus
// without digits, a negative step, a missing leading space, or a word that does not belong in its
// slot.
TEST(Translate, UnknownLinesAreLeftAsTheyAre) {
  const char* lines[] = {
      "",
      "garbage",
      "Автомат A3 сохранил состояние 0",
      " ** Пассажир",
      " ** Пассажир X",
      "x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул ",
      "x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул 1x",
      "x2_1: Поступили ли новые вызовы (на предыдущем шаге)? - вернул -",
      ">>>>> Шаг -1. Начало >>>>>",
      "** Пассажир X решил пойти пешком",  // an event line always begins with a space
      "z4_0(1): Установить значение таймера равное",
      // Slots that hold what the model never writes there.
      " ** Поступил вызов на движение вверхвниз с 1 этажа",
      " ** Поступил вызов на движение  с 1 этажа",
      "Автомат A0 запущен в состоянии 0 с событием e2",
      "Автомат A2 запущен в состоянии 0 с событием e12",
      "Автомат A1 запущен в состоянии 0 с событием вверх",
  };
  for (const char* utf8 : lines) {
    const std::string line = Cp(utf8);
    RecognisedLine r;
    EXPECT_FALSE(RecogniseLine(line, r)) << utf8;
    // In UTF-8 an unrecognised line comes out as its own text decoded; in code page 1251, checked
    // below, it comes out byte for byte.
    EXPECT_EQ(English(line), utf8);
    std::string same;
    AppendEnglishLine(line, same);
    EXPECT_EQ(same, line);
  }
}

// Ties the two output forms together: decoding the code page line must give exactly the UTF-8
// line. Ё takes one byte in the first and two in the second, so the lines differ in length though
// not in text.
TEST(Translate, TheProtocolsCodePageFormDiffersOnlyInTheName) {
  const std::string line = Cp(" ** Пассажир Ёж вошёл в лифт на этаже 1");
  std::string cp;
  AppendEnglishLine(line, cp);
  EXPECT_EQ(cp, Cp(" ** Passenger Ёж entered the lift at floor 1"));
  EXPECT_EQ(Cp1251ToUtf8(cp), English(line));
}

TEST(Translate, NoEnglishLineOutgrowsItsRussianByMoreThanTheBound) {
  for (const msg::EnglishMessage& m : msg::kEnglish)
    EXPECT_LE(m.english.length, m.russian->length + MaxEnglishGrowth()) << m.english.View();
  // The bound must also be tight. Unless it is 0, some message has to grow by exactly that much,
  // so a bound set too generously fails here.
  bool reached = false;
  for (const msg::EnglishMessage& m : msg::kEnglish)
    reached |= m.english.length == m.russian->length + MaxEnglishGrowth();
  EXPECT_TRUE(reached || MaxEnglishGrowth() == 0);
}

TEST(Translate, WholeTextIsTranslatedLineByLineAndAnOpenLastLineWaits) {
  // Four lines by the CR LF rule: a step line, an empty one, "bare\nLF" with its bare LF inside,
  // and a passenger line that has no ending yet.
  const std::string bytes = Cp(">>>>> Шаг 1. Начало >>>>>\r\n\r\nbare\nLF\r\n ** Пассажир A");
  std::string out;
  // With false the open last line is held back: it is neither written nor counted in the bytes
  // used, so the caller can offer it again once more text has come.
  std::size_t used = AppendEnglishLinesUtf8(bytes, out, "\n", false);
  EXPECT_EQ(out, ">>>>> Step 1. Beginning >>>>>\n\nbare\nLF\n");
  EXPECT_EQ(used, bytes.size() - Cp(" ** Пассажир A").size());
  // Goes on from the first unused byte and appends to the same output. With true the rest counts
  // as a whole line, and it gets no line break because it had none.
  used += AppendEnglishLinesUtf8(std::string_view(bytes).substr(used), out, "\n", true);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(out, ">>>>> Step 1. Beginning >>>>>\n\nbare\nLF\n ** Пассажир A");
}

// Slices of a long text come in order and make the same text as one pass; a refused slice
// stops the writing.
TEST(Translate, WrittenSliceBySliceTheEnglishIsTheSameAndARefusalStops) {
  std::string bytes;
  const std::string line =
      Cp(" ** Пассажир Пётр с этажа 1 решил попасть на этаж 3 (готов ждать 9 "
         "единиц времени)\r\n");
  // Grows the text to at least 13 MiB, enough for the three or more slices expected below. Every
  // third line is the passenger line, the others are step lines with changing numbers.
  for (int i = 0; bytes.size() < (13u << 20); ++i)
    bytes += i % 3 == 0 ? line : Cp(">>>>> Шаг " + std::to_string(i) + ". Начало >>>>>\r\n");
  std::string whole;
  AppendEnglishLinesUtf8(bytes, whole, "\n", true);
  std::string sliced;
  int slices = 0;
  EXPECT_TRUE(WriteEnglishUtf8(bytes, "\n", [&](std::string_view s) {
    ++slices;
    // A slice may end only at a line break, so a reader of the slices never gets half a line.
    EXPECT_TRUE(s.empty() || s.back() == '\n');
    sliced.append(s);
    return true;
  }));
  EXPECT_GE(slices, 3);
  EXPECT_EQ(sliced, whole);
  int calls = 0;
  // The callback accepts the first slice (1 < 2) and refuses the second (2 < 2 is false). A count
  // of exactly 2 shows that nothing was offered after the refusal.
  EXPECT_FALSE(WriteEnglishUtf8(bytes, "\n", [&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

// Every line of every golden protocol: recognised, its values giving back the Russian line
// byte for byte, its English the English message with those values, ASCII but for the name,
// and as many English lines as Russian ones.
TEST(Translate, EveryLineOfEveryGoldenProtocolTranslates) {
  std::size_t files = 0, lines = 0;
  std::set<std::size_t> messagesSeen;
  for (const auto& entry : std::filesystem::directory_iterator(VANTREL_GOLDEN)) {
    if (entry.path().extension() != ".protocol") continue;
    // Binary mode keeps each CR LF as it is in the file; the splitting and the byte count below
    // depend on it.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++files;
    const std::vector<std::string_view> russian = SplitLines(bytes);
    std::string whole;
    ASSERT_EQ(AppendEnglishLinesUtf8(bytes, whole, "\n", true), bytes.size());
    EXPECT_EQ(static_cast<std::size_t>(std::count(whole.begin(), whole.end(), '\n')),
              russian.size())
        << entry.path();
    // Where the current line's English starts in the translated whole; it moves on in step with
    // the Russian lines.
    std::size_t at = 0;
    for (std::string_view line : russian) {
      ++lines;
      RecognisedLine r;
      ASSERT_TRUE(RecogniseLine(line, r)) << entry.path() << ": " << Cp1251ToUtf8(line);
      messagesSeen.insert(r.message);
      // The way back: message, indent and values must rebuild the very bytes they were read from,
      // so recognition loses nothing.
      ASSERT_EQ(Format(static_cast<int>(r.indent), *msg::kEnglish[r.message].russian, ArgsOf(r)),
                line)
          << Cp1251ToUtf8(line);
      const std::string english = English(line);
      EXPECT_EQ(english, ExpectedEnglish(r));
      std::string outsideName = english;
      // In a passenger message the name may hold any letters, so it is checked on its own and cut
      // out before the ASCII check.
      if (msg::kEnglish[r.message].text == msg::TextArg::kName) {
        const std::string name = Cp1251ToUtf8(r.args[0]);
        // A byte offset: the indent, then the 14 bytes of the English opening.
        const std::size_t head = r.indent + std::string_view(" ** Passenger ").size();
        ASSERT_EQ(english.substr(head, name.size()), name) << english;
        outsideName.erase(head, name.size());
      }
      EXPECT_TRUE(IsAscii(outsideName)) << english;
      const std::size_t nl = whole.find('\n', at);
      ASSERT_NE(nl, std::string::npos);
      // Translating the whole text and translating this line alone must agree.
      EXPECT_EQ(whole.substr(at, nl - at), english);
      at = nl + 1;
    }
  }
  // Guards against a run that proves nothing, such as a folder with few protocols in it.
  EXPECT_GT(files, 20u);
  EXPECT_GT(lines, 10000u);
  // The golden runs reach most messages; the rest are covered by the sample-value test.
  EXPECT_GT(messagesSeen.size(), 40u);
}

}  // namespace
}  // namespace vantrel
