/*
 * Turns a painting function into PNG or SVG bytes, asks for a path and a picture size, and writes
 * bytes to disk with feedback in the window. PngBytes and SvgBytes run the same kind of callback
 * on a white ground, so one drawing routine can serve both formats. SaveExport takes the finished
 * bytes and a path, and ends in either a note or an error box. Between calls only the replaceable
 * path asker and each window's note label are kept.
 */
#include "app/insight/ExportFile.h"

#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTimer>
#include <string_view>

#include "model/SaveFile.h"

namespace vantrel::insight {
namespace {

// Built empty on first use; while it stays empty, AskExportPath falls back to the Qt dialog.
AskPath& Asker() {
  static AskPath ask;
  return ask;
}

constexpr int kNoteMilliseconds = 6000;
constexpr int kLargestSide = 16384;

void ShowNote(QWidget* window, const QString& text) {
  QLabel* note = SavedNote(window);
  if (!note) {
    note = new QLabel(window);
    note->setObjectName(QStringLiteral("savedNote"));
    note->setAutoFillBackground(true);
    note->setFrameShape(QFrame::StyledPanel);
    note->setMargin(3);
    // Clicks pass through to whatever the note covers.
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* timer = new QTimer(note);
    timer->setObjectName(QStringLiteral("savedNoteTimer"));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, note, &QWidget::hide);
  }
  note->setText(text);
  note->adjustSize();
  // Needs the height adjustSize has just set: a 20 pixel note in a 400 pixel window goes to y =
  // 376.
  note->move(4, window->height() - note->height() - 4);
  note->raise();
  note->show();
  // Starting a running timer restarts it, so a second save shows its text for the full time.
  note->findChild<QTimer*>(QStringLiteral("savedNoteTimer"))->start(kNoteMilliseconds);
}

}  // namespace

void SetExportPathAsker(AskPath ask) { Asker() = std::move(ask); }

QString AskExportPath(QWidget* parent, const QString& name, const QStringList& filters,
                      const QString& suffix) {
  // An installed asker's answer is returned as it is; adding the suffix is left to it.
  if (Asker()) return Asker()(parent, name, filters, suffix);
  QString path = QFileDialog::getSaveFileName(parent, QString(), name, filters.join(";;"));
  // With suffix "png", "plot" becomes "plot.png", but "plot.v2" stays, as "v2" already counts as a
  // suffix. A cancelled dialog's empty path must stay empty.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += '.' + suffix;
  return path;
}

std::optional<QSize> AskPictureSize(QWidget* parent, QSize initial) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QObject::tr("Picture size"));
  auto* width = new QSpinBox(&dialog);
  auto* height = new QSpinBox(&dialog);
  for (QSpinBox* box : {width, height}) {
    // The range must come before setValue, which clamps: a spin box starts with a maximum of 99,
    // so 640 would be cut to that. With it set, 20000 becomes 16384.
    box->setRange(16, kLargestSide);
    box->setSuffix(QObject::tr(" px"));
  }
  width->setObjectName(QStringLiteral("pictureWidth"));
  height->setObjectName(QStringLiteral("pictureHeight"));
  width->setValue(initial.width());
  height->setValue(initial.height());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  form->addRow(QObject::tr("&Width:"), width);
  form->addRow(QObject::tr("&Height:"), height);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return QSize(width->value(), height->value());
}

bool SaveExport(QWidget* window, const QString& path, const QByteArray& bytes,
                const QString& what) {
  // The length is passed explicitly because picture bytes may contain zeros. A returned value is
  // the error text; none means success.
  const auto error = SaveFileAtomically(
      QFile::encodeName(path).toStdString(),
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!error) {
    ShowNote(window, QObject::tr("Saved %1").arg(path));
    return true;
  }
  QMessageBox::critical(window, window->windowTitle(),
                        QObject::tr("%1 could not be saved to %2.\n\n%3")
                            .arg(what, path, QString::fromStdString(*error)));
  return false;
}

QByteArray PngBytes(QSize size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels until it is filled.
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the image is encoded.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray SvgBytes(QSize size, const QString& title, const std::function<void(QPainter&)>& paint) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setTitle(title);
  {
    // Size, view box and title must be set before the painter begins. Its end completes the
    // document in the buffer, so it must go before bytes is returned.
    QPainter painter(&svg);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    paint(painter);
  }
  return bytes;
}

QLabel* SavedNote(QWidget* window) {
  // Direct children only, so a nested widget's own note is not taken for this window's.
  return window->findChild<QLabel*>(QStringLiteral("savedNote"), Qt::FindDirectChildrenOnly);
}

}  // namespace vantrel::insight
