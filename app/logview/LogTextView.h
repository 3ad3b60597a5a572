// A read-only view of the protocol's code page 1251 bytes.
#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include "protocol/Protocol.h"

namespace vantrel {

class LogTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit LogTextView(QWidget* parent = nullptr);
  ~LogTextView() override;

  // The protocol it shows; it keeps a pointer, never a copy.
  void setProtocol(const Protocol* protocol);
  // Shows the protocol as it is now (it grew, was cleared or replaced).
  void refresh();
  // Shows nothing until the next refresh.
  void clearView();
  // The text now shown, decoded (for tests and copying; not used while painting).
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Protocol* protocol_ = nullptr;
  QString shown_;
};

}  // namespace vantrel
