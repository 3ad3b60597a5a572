// Case-insensitive search over code page 1251 bytes, against a plain reference search.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <random>
#include <string>

#include "LogTestSupport.h"
#include "app/logview/ByteFinder.h"
#include "app/logview/CodePage.h"

namespace vantrel {
namespace {

using logtest::Cp;
using logview::ByteFinder;
using logview::CodePage1251;

// The finder and the reference fold through the same table, so a difference between them lies in
// the searching and not in the folding, which has a test of its own.
const logview::FoldTable& Fold() { return CodePage1251::Get().Fold(); }

// All match starts, by folding both sides and comparing at every position.
std::vector<std::size_t> ReferenceMatches(std::string_view text, std::string_view pattern) {
  std::vector<std::size_t> out;
  const auto& fold = Fold();
  // An empty pattern would match here at every position, text.size() included, while the finder
  // reports no match for one, so the two are compared with non-empty patterns.
  for (std::size_t i = 0; pattern.size() <= text.size() && i + pattern.size() <= text.size(); ++i) {
    bool ok = true;
    // The casts matter where char is signed: Cyrillic bytes lie above 127 and would turn into
    // negative indices.
    for (std::size_t k = 0; k < pattern.size() && ok; ++k)
      ok = fold[static_cast<unsigned char>(text[i + k])] ==
           fold[static_cast<unsigned char>(pattern[k])];
    if (ok) out.push_back(i);
  }
  return out;
}

// Resumes one byte after the last start, not after the whole match, so overlaps count: "aa" in
// "aaaaa" gives 0, 1, 2, 3. After a match on the last byte the search starts at text.size(), which
// the finder has to accept.
std::vector<std::size_t> ForwardMatches(const ByteFinder& f, std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t s = f.FindForward(text, 0); s != ByteFinder::npos;
       s = f.FindForward(text, s + 1))
    out.push_back(s);
  return out;
}

// The upper bound is exclusive, so passing the last start back in excludes that match. A match at
// 0 leads to a final call with bound 0, which ends the loop. The starts come out descending and
// are reversed for comparison.
std::vector<std::size_t> BackwardMatches(const ByteFinder& f, std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t s = f.FindBackward(text, text.size()); s != ByteFinder::npos;
       s = f.FindBackward(text, s))
    out.push_back(s);
  std::reverse(out.begin(), out.end());
  return out;
}

TEST(CodePage, FoldsLatinAndCyrillicCaseAndNothingElse) {
  const auto& fold = Fold();
  // Taking the first byte is enough because each sample is one character, hence one byte in the
  // code page, however many bytes its UTF-8 literal has.
  const auto byte = [](const char* utf8) { return static_cast<unsigned char>(Cp(utf8)[0]); };
  struct Pair {
    const char* upper;
    const char* lower;
  };
  // The distance between the cases varies, so one fixed offset would not do: А to а is 32 bytes, Ё
  // to ё is 16 and Ў to ў is 1.
  for (Pair p : {Pair{"A", "a"}, Pair{"Z", "z"}, Pair{"А", "а"}, Pair{"Я", "я"}, Pair{"Ё", "ё"},
                 Pair{"Ж", "ж"}, Pair{"Ї", "ї"}, Pair{"Ў", "ў"}, Pair{"Ђ", "ђ"}}) {
    EXPECT_EQ(fold[byte(p.upper)], byte(p.lower)) << p.upper;
    EXPECT_EQ(fold[byte(p.lower)], byte(p.lower)) << p.lower;
  }
  for (const char* same : {"1", " ", "*", ">", "№", "«", "\r", "\n"})
    EXPECT_EQ(fold[byte(same)], byte(same)) << same;
  // Decoding agrees with the core's converter for every byte.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    EXPECT_EQ(QString(CodePage1251::Get().Decode(static_cast<unsigned char>(b))).toStdString(),
              b == 0 ? std::string(1, '\0') : Cp1251ToUtf8(std::string_view(&c, 1)))
        << b;
  }
}

TEST(CodePage, EncodesTextOfTheCodePageAndRefusesOtherCharacters) {
  std::string out;
  EXPECT_TRUE(CodePage1251::Get().Encode(QStringLiteral("Пассажир Ёж 1"), out));
  EXPECT_EQ(out, Cp("Пассажир Ёж 1"));
  EXPECT_FALSE(CodePage1251::Get().Encode(QStringLiteral("日本"), out));
  // A real question mark must pass, although encoders commonly substitute it for characters they
  // lack. The exact result also shows that the earlier contents of `out` are replaced.
  EXPECT_TRUE(CodePage1251::Get().Encode(QStringLiteral("?"), out));
  EXPECT_EQ(out, "?");
}

TEST(ByteFinder, FindsEachMatchInOrderBothWays) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  // The first case matches at bytes 0, 23 and 38. In the third, "елка" must stay unmatched,
  // because folding joins cases and not the letters е and ё.
  const Case cases[] = {
      {"Пассажир Вася приехал; ПАССАЖИР ушёл; пассажир", "пассажир"},
      {"Автомат A1 запущен; автомат a1", "АВТОМАТ A1"},
      {"ёлка Ёлка ЁЛКА елка", "ёлка"},
      {"aaaaa", "aa"},  // overlapping matches each count
      {"x", "x"},
      {"x", "xy"},
      {"", "a"},
      {"abc\r\ndef\r\n", "c\r\nd"},
      {"some text without it", "absent"},
      {"Z at the start and at the end Z", "z"},
  };
  for (const Case& c : cases) {
    const std::string text = Cp(c.text);
    ByteFinder f(Cp(c.pattern), Fold());
    const auto want = ReferenceMatches(text, Cp(c.pattern));
    EXPECT_EQ(ForwardMatches(f, text), want) << c.text << " / " << c.pattern;
    EXPECT_EQ(BackwardMatches(f, text), want) << c.text << " / " << c.pattern;
  }
}

TEST(ByteFinder, AgreesWithTheReferenceOnLongRandomTextWhateverBytesItProbes) {
  // A small alphabet makes many near misses; the text is long enough for several chunks
  // of the backward search.
  const std::string alphabet = Cp("аАбБ вВaAbB\r\n");
  std::mt19937 gen(42);
  std::string text(1'300'000, ' ');
  // With 13 equally likely bytes, even "бббб" in either case is expected some 700 times, so the
  // check for a non-empty reference holds.
  for (char& c : text) c = alphabet[gen() % alphabet.size()];
  for (const char* p : {"аб", "Ab В", "бббб", "a", "\r\nв"}) {
    const std::string pattern = Cp(p);
    ByteFinder plain(pattern, Fold());
    ByteFinder tuned(pattern, Fold());
    // Tuning on the text may change how the finder looks for a match, but not which matches it
    // reports.
    tuned.Tune(text);
    const auto want = ReferenceMatches(text, pattern);
    ASSERT_FALSE(want.empty()) << p;
    EXPECT_EQ(ForwardMatches(plain, text), want) << p;
    EXPECT_EQ(ForwardMatches(tuned, text), want) << p;
    EXPECT_EQ(BackwardMatches(tuned, text), want) << p;
  }
}

TEST(ByteFinder, ARealProtocolSearchFindsWhatTheReferenceFinds) {
  logtest::LiveModel model;
  model.Steps(800);
  std::string_view text = model.sim.protocol().Bytes();
  for (const char* p : {"ПАССАЖИР", "вернул 1", "A2 ПЕРЕШЁЛ", "лифт застрял"}) {
    ByteFinder f(Cp(p), Fold());
    f.Tune(text);
    EXPECT_EQ(ForwardMatches(f, text), ReferenceMatches(text, Cp(p))) << p;
  }
}

TEST(ByteFinder, BoundsAreRespected) {
  // The pattern starts at 0, 3 and 6, and the expectations below follow from that.
  const std::string text = Cp("abcabcabc");
  ByteFinder f("abc", Fold());
  EXPECT_EQ(f.FindForward(text, 1), 3u);
  EXPECT_EQ(f.FindForward(text, 7), ByteFinder::npos);  // the match would run past the end
  EXPECT_EQ(f.FindBackward(text, 6), 3u);               // starts before 6
  EXPECT_EQ(f.FindBackward(text, 0), ByteFinder::npos);
  EXPECT_EQ(f.FindBackward(text, 9, 4), 6u);  // starts in [4, 9)
  EXPECT_EQ(f.FindBackward(text, 6, 4), ByteFinder::npos);
  EXPECT_EQ(f.FindBackward(text, 6, 3), 3u);
  // Cut to 8 bytes, the text lacks the last byte of the match at 6.
  EXPECT_EQ(f.FindForward(std::string_view(text).substr(0, 8), 6), ByteFinder::npos);
  ByteFinder empty("", Fold());
  EXPECT_EQ(empty.FindForward(text, 0), ByteFinder::npos);
  EXPECT_EQ(empty.FindBackward(text, text.size()), ByteFinder::npos);
}

}  // namespace
}  // namespace vantrel
