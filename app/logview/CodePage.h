// Code page 1251 for the Log view: one table of the 256 characters, built once at start,
// so that decoding a line is a table lookup per byte.
#pragma once

#include <QChar>
#include <QString>
#include <string>
#include <string_view>

#include "app/logview/ByteFinder.h"

namespace vantrel::logview {

class CodePage1251 {
 public:
  static const CodePage1251& Get();

  QChar Decode(unsigned char b) const { return decode_[b]; }
  // Appends the decoded bytes to `out`.
  void AppendDecoded(std::string_view bytes, QString& out) const;
  QString Decoded(std::string_view bytes) const {
    QString s;
    AppendDecoded(bytes, s);
    return s;
  }
  // Text to bytes; false when some character has no byte in the code page.
  bool Encode(const QString& text, std::string& out) const;
  // Each byte to its lower-case form, for searching without regard to case.
  const FoldTable& Fold() const { return fold_; }

 private:
  CodePage1251();
  QChar decode_[256];
  FoldTable fold_;
};

}  // namespace vantrel::logview
