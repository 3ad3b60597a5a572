/*
 * Checks the protocol text byte for byte, from one formatted line up to the bookkeeping a view of
 * the text depends on. Formatted lines are compared first with literal Russian texts and then with
 * a slow reference built from the message's segments, both with room reserved and while the store
 * grows. The later tests shorten, lengthen, clear and exchange the text, and follow what a
 * ProtocolWatch attached to the protocol reports at each point, so the order of their statements
 * matters. The last one covers the conversion between UTF-8 and code page 1251 that the expected
 * texts rely on.
 */
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <climits>

#include "protocol/Cp1251.h"
#include "protocol/Messages.h"
#include "protocol/ProtocolWatch.h"

namespace vantrel {
namespace {

// A text that cannot be converted is reported as a failure here, and the comparison that uses the
// result still runs.
std::string Iconv1251(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp1251(utf8, out));
  return out;
}

TEST(Protocol, FormattedLinesAreTheCodePage1251BytesOfTheRussianTexts) {
  struct Case {
    const Fmt& fmt;
    // The backing array of each list lives as long as the array of cases, because the lists are
    // initialized as part of that aggregate.
    std::initializer_list<FmtArg> args;
    int indent;
    const char* utf8;
  };
  // The expected texts must match to the letter, spelling and spaces included: an empty name
  // leaves two spaces in a row, and an empty event leaves one at the end.
  const Case cases[] = {
      {msg::kRunMoved[0],
       {std::int32_t{1}, std::int32_t{3}},
       1,
       " Автомат A0 перешёл из состояния 1 в состояние 3"},
      {msg::kRunStarted[1],
       {std::int32_t{0}, std::string_view("e2")},
       4,
       "    Автомат A1 запущен в состоянии 0 с событием e2"},
      {msg::kRunStarted[2],
       {std::int32_t{0}, std::string_view()},
       4,
       "    Автомат A2 запущен в состоянии 0 с событием "},
      {msg::a0::z1_0, {}, 4, "    z1_0: Установить значение счётчика этажей равное 2"},
      {msg::a0::x3_1Down,
       {std::int32_t{1}},
       4,
       "    x3_1: Значение индикатора - \"GOINGDOWN\" - вернул 1"},
      {msg::a0::z4_0,
       {std::int32_t{-1}, std::int32_t{-1}},
       4,
       "    z4_0(-1): Установить значение таймера равное -1"},
      {msg::a1::x1_1,
       {std::int32_t{0}},
       7,
       "       x1_1: Кабина достаточно разогнана для двидения вверх? - вернул 0"},
      {msg::a2::z1_1, {}, 7, "       z1_1(): Открыть дверь на текущем этаже на единицу"},
      {msg::kStepEnd, {std::uint32_t{4294967295u}}, 0, "<<<<< Шаг 4294967295. Конец <<<<<"},
      {msg::kHumanEnters,
       {std::string_view("Human#7"), std::int32_t{0}, std::int32_t{4}, std::uint32_t{600}},
       0,
       " ** Пассажир Human#7 с этажа 0 решил попасть на этаж 4 (готов ждать 600 единиц времени)"},
      {msg::kHumanBoards,
       {std::string_view(""), std::int32_t{2}},
       0,
       " ** Пассажир  вошёл в лифт на этаже 2"},
      {msg::kFloorCall,
       {msg::kDown.View(), std::int32_t{3}},
       0,
       " ** Поступил вызов на движение вниз с 3 этажа"},
  };
  for (const Case& c : cases) {
    // A new protocol for each case, so that its bytes are that one line.
    Protocol p;
    p.AppendLine(c.indent, c.fmt, c.args);
    EXPECT_EQ(p.Bytes(), Iconv1251(c.utf8) + "\r\n") << c.utf8;
  }
}

TEST(Protocol, LettersYoAreCodePage1251Bytes) {
  // "перешёл" and "счётчика" carry ё, which is 0xB8 in code page 1251.
  EXPECT_NE(msg::kRunMoved[0].View().find('\xB8'), std::string_view::npos);
  // In code page 1251 these two letters lie outside the unbroken run of А to я at 0xC0 to 0xFF, so
  // a conversion by a fixed offset would get them wrong.
  EXPECT_EQ(Iconv1251("ёЁ"), "\xB8\xA8");
}

// The line AppendLine must write, put together piece by piece from the message's segments.
std::string ReferenceLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  std::string out = MakeIndent(indent);
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  // segEnd[i] is where the text before value i ends. With ends 5 and 9 the line is bytes 0 to 4,
  // the first value, bytes 5 to 8, the second value, then the rest.
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    out.append(fmt.View().substr(from, fmt.segEnd[i] - from));
    from = fmt.segEnd[i];
    // A missing value leaves its place empty, but the loop goes on so that the text around the
    // later places is still copied.
    if (arg == args.end()) continue;
    out += arg->kind == FmtArg::kText ? std::string(arg->text) : std::to_string(arg->number);
    ++arg;
  }
  out.append(fmt.View().substr(from));
  return out + "\r\n";
}

TEST(Protocol, LinesWrittenInPlaceAndLinesThatGrowTheStoreAreTheSameBytes) {
  // Indents and texts around the 16-byte blocks the writer copies, numbers at their limits, a
  // missing value, the longest messages.
  const std::string texts[] = {
      "", "e2", "Human#7", "exactly16bytes!!", "seventeen bytes!!", std::string(70, 'w')};
  struct Case {
    int indent;
    const Fmt& fmt;
    std::initializer_list<FmtArg> args;
  };
  // Indents of 16 and 17 and texts of 16 and 17 bytes fall on both sides of a block's edge. An
  // indent of -3 must act as 0, and the cases with fewer values than places must leave those
  // places empty.
  const Case cases[] = {
      {0, msg::kStepBegin, {std::uint32_t{4294967295u}}},
      {1, msg::kRunMoved[0], {std::int32_t{-2147483647 - 1}, std::int32_t{2147483647}}},
      {4, msg::kRunStarted[1], {std::int32_t{9}, std::string_view(texts[1])}},
      {7, msg::kRunStarted[2], {std::int32_t{10}, std::string_view(texts[3])}},
      {16, msg::kRunStarted[0], {std::int32_t{0}, std::string_view(texts[4])}},
      {17, msg::kRunStarted[0], {std::int32_t{-1}, std::string_view(texts[0])}},
      {40, msg::a0::z1_0, {}},
      {-3, msg::kRunStarted[0], {std::int32_t{5}}},
      {0,
       msg::kHumanEnters,
       {std::string_view(texts[5]), std::int32_t{0}, std::int32_t{4}, std::uint32_t{600}}},
      {0, msg::kHumanEnters, {std::string_view(texts[2]), std::int32_t{3}}},
      {4, msg::a0::x3_1Down, {std::int32_t{1}}},
  };
  std::string expected;
  for (const Case& c : cases) expected += ReferenceLine(c.indent, c.fmt, c.args);

  Protocol roomy;  // every line in place
  roomy.Reserve(std::size_t{1} << 20);
  for (const Case& c : cases) roomy.AppendLine(c.indent, c.fmt, c.args);
  EXPECT_EQ(roomy.Bytes(), expected);

  // From nothing, so that lines meet the end of the room again and again as the store grows.
  Protocol growing;
  // Nothing is reserved, so over 400 rounds the growth falls at varying points within lines; a
  // line split or repeated there would show up in the comparison.
  std::string all;
  for (int round = 0; round < 400; ++round) {
    for (const Case& c : cases) growing.AppendLine(c.indent, c.fmt, c.args);
    all += expected;
  }
  EXPECT_EQ(growing.Bytes(), all);
}

// SetLength moves only the end of the text, so the bytes beyond it must survive until the text is
// lengthened again. A writer that copies whole blocks could spill past the end of the rewritten
// second line and damage the start of the third.
TEST(Protocol, ALineWrittenAgainLeavesTheBytesBeyondItThatAHistoryBringsBack) {
  Protocol p;
  p.Reserve(std::size_t{1} << 20);
  p.AppendLine(4, msg::kRunStarted[1], {std::int32_t{0}, std::string_view("e0")});
  const std::size_t first = p.Size();
  p.AppendLine(0, msg::kStepEnd, {std::uint32_t{3}});
  const std::size_t second = p.Size();
  p.AppendLine(7, msg::a0::z1_0);
  const std::string whole(p.Bytes());
  // Back to the first line, the second made again (as a replay makes it), then forward.
  ASSERT_TRUE(p.SetLength(first));
  p.AppendLine(0, msg::kStepEnd, {std::uint32_t{3}});
  ASSERT_EQ(p.Size(), second);
  // The third line is not written again here; it comes back only because its bytes were left
  // alone.
  ASSERT_TRUE(p.SetLength(whole.size()));
  EXPECT_EQ(p.Bytes(), whole);
}

TEST(Protocol, MakeIndentAndAppending) {
  EXPECT_EQ(MakeIndent(0), "");
  EXPECT_EQ(MakeIndent(-5), "");
  EXPECT_EQ(MakeIndent(3), "   ");
  Protocol p;
  p.AppendLine(-2, msg::kStepBegin, {std::uint32_t{1}});
  p.AppendRawLine("x");
  EXPECT_EQ(p.Bytes(), Iconv1251(">>>>> Шаг 1. Начало >>>>>\r\nx\r\n"));
  p.Clear();
  EXPECT_EQ(p.Size(), 0u);
}

// The generation rises with each clear, retained or not: it is 1 after the first and 3 after the
// third. What is retained stays until it is released or retaining is switched off.
TEST(ProtocolWatch, ClearedTextIsMovedAsideOnlyWhileRetained) {
  Protocol p;
  ProtocolWatch w(p);
  p.AppendRawLine("old");
  p.Clear();
  EXPECT_EQ(w.Retained(), "");
  EXPECT_EQ(w.Generation(), 1u);
  w.SetRetainCleared(true);
  p.AppendRawLine("shown");
  p.Clear();
  p.AppendRawLine("new");
  EXPECT_EQ(w.Retained(), "shown\r\n");
  EXPECT_EQ(p.Bytes(), "new\r\n");
  p.Clear();  // a second clear before the view lets go keeps what it shows
  EXPECT_EQ(w.Retained(), "shown\r\n");
  EXPECT_EQ(p.Bytes(), "");
  EXPECT_EQ(w.Generation(), 3u);
  w.ReleaseRetained();
  EXPECT_EQ(w.Retained(), "");
  p.AppendRawLine("next");
  p.Clear();
  EXPECT_EQ(w.Retained(), "next\r\n");
  w.SetRetainCleared(false);
  EXPECT_EQ(w.Retained(), "") << "no longer retaining lets go at once";
  p.AppendRawLine("last");
  p.Clear();
  EXPECT_EQ(w.Retained(), "");
}

TEST(ProtocolWatch, AProtocolWithoutAWatchClearsAsBefore) {
  Protocol p;
  {
    ProtocolWatch w(p);
    w.SetRetainCleared(true);
  }  // the watch is gone: the protocol tells nobody
  p.AppendRawLine("text");
  p.Clear();
  EXPECT_EQ(p.Bytes(), "");
  p.AppendRawLine("again");
  EXPECT_EQ(p.Bytes(), "again\r\n");
  // A watch counts from its own start: the clear made before it was attached is not included, so
  // its generation is 1 and not 2.
  ProtocolWatch later(p);
  p.Clear();
  EXPECT_EQ(later.Generation(), 1u);
  EXPECT_EQ(later.Retained(), "");
}

TEST(ProtocolWatch, AHistoryShortensAndLengthensTheTextWithoutRewritingIt) {
  Protocol p;
  ProtocolWatch w(p);
  p.AppendRawLine("one");
  p.AppendRawLine("two");
  const std::uint64_t gen = w.Generation();
  // SIZE_MAX means the text has not been shortened since the view last looked, so the view may
  // keep all it has.
  EXPECT_EQ(w.UnchangedPrefix(), SIZE_MAX);
  // The first line with its line end is 5 bytes, and both lines are 10.
  ASSERT_TRUE(p.SetLength(5));
  EXPECT_EQ(p.Bytes(), "one\r\n");
  EXPECT_EQ(w.UnchangedPrefix(), 5u) << "shortening tells a view how much it may keep";
  EXPECT_EQ(w.Shortenings(), 1u);
  ASSERT_TRUE(p.SetLength(10));
  EXPECT_EQ(p.Bytes(), "one\r\ntwo\r\n") << "the same bytes come back";
  EXPECT_EQ(w.UnchangedPrefix(), 5u) << "until the view has seen the text";
  EXPECT_EQ(w.Shortenings(), 1u) << "lengthening is no shortening";
  EXPECT_EQ(w.Generation(), gen) << "neither replaces the text";
  w.MarkSeen();
  EXPECT_EQ(w.UnchangedPrefix(), SIZE_MAX);
  const std::uint64_t shortened = w.Generation();
  // Refused, because there are no earlier bytes to bring back at that length; size and watch must
  // stay as they were.
  EXPECT_FALSE(p.SetLength(1u << 30)) << "beyond any room the text had";
  EXPECT_EQ(p.Size(), 10u);
  EXPECT_EQ(w.UnchangedPrefix(), SIZE_MAX) << "a refused length tells nothing";

  ByteBuffer kept;
  // The exchange swaps the two texts, so the empty buffer leaves the protocol empty and a second
  // exchange brings the old text back. Unlike a change of length, it replaces the text, so the
  // generation must rise.
  p.ExchangeText(kept);
  EXPECT_EQ(p.Size(), 0u);
  EXPECT_EQ(kept.View(), "one\r\ntwo\r\n");
  EXPECT_GT(w.Generation(), shortened);
  p.AppendRawLine("new");
  p.ExchangeText(kept);
  EXPECT_EQ(p.Bytes(), "one\r\ntwo\r\n");
  EXPECT_EQ(kept.View(), "new\r\n");
  const std::uint64_t exchanged = w.Generation();
  ByteBuffer cleared;
  // The text goes to the caller's buffer instead of being dropped, and this counts as a single
  // replacement.
  p.ClearInto(cleared);
  EXPECT_EQ(cleared.View(), "one\r\ntwo\r\n");
  EXPECT_EQ(p.Size(), 0u);
  EXPECT_EQ(w.Generation(), exchanged + 1);
}

TEST(Cp1251, ConvertsBothWaysAndMarksWhatItCannotHold) {
  std::string out;
  ASSERT_TRUE(Utf8ToCp1251("Иван ok", out));
  EXPECT_EQ(Cp1251ToUtf8(out), "Иван ok");
  // The four bytes of the emoji become one question mark, not four, and the conversion still
  // succeeds. Only malformed input, as in the next check, makes it return false.
  ASSERT_TRUE(Utf8ToCp1251("a\xF0\x9F\x98\x80z€", out));  // emoji; the euro sign exists in 1251
  EXPECT_EQ(out, "a?z\x88");
  // 0xC3 starts a two-byte sequence, and the bracket is no continuation byte.
  EXPECT_FALSE(Utf8ToCp1251("\xC3(", out));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // an overlong form
  EXPECT_TRUE(IsValidUtf8(""));
  // Each byte value is tried, including 0x98, which code page 1251 leaves unassigned, since a
  // protocol may hold any byte and must still give valid UTF-8.
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_TRUE(IsValidUtf8(Cp1251ToUtf8(one))) << b;
  }
}

}  // namespace
}  // namespace vantrel
