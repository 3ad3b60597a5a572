/*
 * Builds two tables of 256 entries, byte to character and byte to lower-case byte, on the first
 * call of Get. The second is derived from the first, so the loops in the constructor must keep
 * their order. Encode goes the other way by searching the decoding table.
 */
#include "app/logview/CodePage.h"

#include "protocol/Cp1251.h"

namespace vantrel::logview {

const CodePage1251& CodePage1251::Get() {
  static const CodePage1251 table;
  return table;
}

CodePage1251::CodePage1251() {
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80) {
      decode_[b] = QChar(static_cast<char16_t>(b));
      continue;
    }
    const char byte = static_cast<char>(b);
    QString s = QString::fromStdString(Cp1251ToUtf8(std::string_view(&byte, 1)));
    // A byte that doesn't decode to exactly one UTF-16 unit shows as '?'.
    decode_[b] = s.size() == 1 ? s[0] : QChar(u'?');
  }
  for (int b = 0; b < 256; ++b) {
    fold_[b] = static_cast<std::uint8_t>(b);
    QChar lower = decode_[b].toLower();
    if (lower == decode_[b]) continue;
    // If the lower-case letter has no byte in the table, the byte keeps folding to itself.
    for (int c = 0; c < 256; ++c) {
      if (decode_[c] == lower) {
        fold_[b] = static_cast<std::uint8_t>(c);
        break;
      }
    }
  }
}

void CodePage1251::AppendDecoded(std::string_view bytes, QString& out) const {
  const qsizetype at = out.size();
  out.resize(at + static_cast<qsizetype>(bytes.size()));
  QChar* dst = out.data() + at;
  for (unsigned char b : bytes) *dst++ = decode_[b];
}

bool CodePage1251::Encode(const QString& text, std::string& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    if (ch.unicode() < 0x80) {
      out.push_back(static_cast<char>(ch.unicode()));
      continue;
    }
    int found = -1;
    for (int b = 0x80; b < 256 && found < 0; ++b)
      if (decode_[b] == ch && !(b == 0x98)) found = b;  // 0x98 has no character of its own
    // On failure out keeps the characters converted so far, so it is of use only after true.
    if (found < 0) return false;
    out.push_back(static_cast<char>(found));
  }
  return true;
}

}  // namespace vantrel::logview
