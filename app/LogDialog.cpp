#include "app/LogDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "app/DataExchange.h"
#include "app/MessageBox.h"
#include "app/Settings.h"
#include "model/SaveFile.h"

namespace vantrel {

LogDialog::LogDialog(Simulator& sim, QWidget* owner) : QDialog(owner), sim_(sim) {
  ApplyWindowStyle(this, res::IDD_LOG);
  ui_ = BuildDialog(res::LogTemplate(), this, [this](const res::Control&, QWidget* host) {
    view_ = new LogTextView(host);
    return view_;
  });
  view_->setProtocol(&sim_.protocol);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_->installEventFilter(this);
  connect(static_cast<QPushButton*>(ui_.Find(res::IDC_LOG_CLEAR)), &QPushButton::clicked, this,
          &LogDialog::OnClear);
  connect(static_cast<QPushButton*>(ui_.Find(res::IDC_LOG_SAVE)), &QPushButton::clicked, this,
          &LogDialog::OnSave);
  connect(static_cast<QPushButton*>(ui_.Find(res::IDOK)), &QPushButton::clicked, this,
          &QDialog::accept);
  // Ctrl+S does what "Save" does, and nothing while the button is greyed.
  auto* save = static_cast<QPushButton*>(ui_.Find(res::IDC_LOG_SAVE));
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, save,
          &QPushButton::click);

  // The line filters stand on the buttons' row, the automata's toggles left of "Clear" and the
  // others right of "OK"; they change what is shown and searched, never what is stored or saved.
  filters_ = new LogFilterBar(this);
  filters_->attach(view_);
  const QRect clear = ui_.Find(res::IDC_LOG_CLEAR)->geometry();
  filters_->setGeometry(view_->x(), clear.y(), view_->width(), clear.height());
  filters_->lower();
}

void LogDialog::RefreshText() { view_->refresh(); }

void LogDialog::OnClear() {
  sim_.protocol.Clear();
  view_->clearView();
}

void LogDialog::OnSave() {
  QFileDialog dialog(this);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*.*)")});
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  if (const QString folder = LastSaveFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
  dialog.selectFile(QStringLiteral("log"));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return;
  SaveTo(files.first());
}

bool LogDialog::SaveTo(const QString& path) {
  const auto error =
      SaveFileAtomically(QFile::encodeName(path).toStdString(), sim_.protocol.Bytes());
  if (!error) {
    RememberSaveFolderOf(path);
    return true;
  }
  ShowMessageBox(this, MessageIcon::kError, QString::fromLocal8Bit(error->c_str()));
  return false;
}

void LogDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (onVisibilityChanged) onVisibilityChanged();
}

void LogDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (onVisibilityChanged) onVisibilityChanged();
}

// The text box keeps Enter for itself, as a multi-line box does: it does not press OK.
bool LogDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vantrel
