#include "app/LogDialog.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "app/DataExchange.h"
#include "app/FileDialogs.h"
#include "app/MessageBox.h"
#include "app/RunProgress.h"
#include "app/SessionModel.h"
#include "app/Settings.h"
#include "model/SaveFile.h"
#include "protocol/StepMarkers.h"
#include "protocol/Translate.h"

namespace vantrel {

namespace {

const QStringList kTextFiles = {QStringLiteral("Text files (*.txt)"),
                                QStringLiteral("All files (*.*)")};

}  // namespace

LogDialog::LogDialog(SessionModel& model, QWidget* owner) : QDialog(owner), model_(model) {
  ApplyWindowStyle(this, res::IDD_LOG);
  ui_ = BuildDialog(res::LogTemplate(), this, [this](const res::Control&, QWidget* host) {
    view_ = new LogTextView(host);
    return view_;
  });
  view_->setProtocol(&model_.protocolWatch());
  view_->installEventFilter(this);
  view_->setAccessibleName(tr("Protocol"));
  connect(view_, &LogTextView::lineDoubleClicked, this, [this](std::size_t offset) {
    const std::string_view bytes = model_.model().protocol().Bytes();
    auto step = StepOfOffset(bytes, offset);
    if (!step) return;
    // A step's end marker is written as the next step begins: it first exists a moment later
    // than the lines of its block.
    const std::size_t end = bytes.find('\r', offset);
    const std::string_view line =
        bytes.substr(offset, end == std::string_view::npos ? std::string_view::npos : end - offset);
    if (StepOfEndMarker(line) == step) ++*step;
    if (!model_.Goto(*step)) return;
    // A long move shows the line once it is over, after the end it shows on arriving.
    if (model_.moving())
      pendingOffset_ = offset;
    else
      view_->ShowOffset(offset);
  });
  connect(&model_, &SessionModel::runFinished, this, [this] {
    if (!pendingOffset_ || model_.running()) return;
    const std::size_t offset = *std::exchange(pendingOffset_, std::nullopt);
    if (offset < model_.model().protocol().Size()) view_->ShowOffset(offset);
  });
  connect(&model_, &SessionModel::changed, this, &LogDialog::OnModelChanged);
  connect(view_, &LogTextView::caughtUp, this, [this] {
    if (endWanted_) PutCursorAtEnd();
  });
  connect(ui_.control<QPushButton>(res::IDC_LOG_CLEAR), &QPushButton::clicked, this,
          &LogDialog::OnClear);
  connect(ui_.control<QPushButton>(res::IDC_LOG_SAVE), &QPushButton::clicked, this,
          &LogDialog::OnSave);
  connect(ui_.control<QPushButton>(res::IDOK), &QPushButton::clicked, this, &QDialog::accept);
  // The buttons' Alt letters; no control of the window shares them.
  ui_.control<QPushButton>(res::IDC_LOG_CLEAR)->setText(tr("&Clear"));
  ui_.control<QPushButton>(res::IDC_LOG_SAVE)->setText(tr("&Save"));
  ui_.control<QPushButton>(res::IDOK)->setText(tr("&OK"));
  // Ctrl+F opens the find bar wherever the focus is in the window.
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, view_,
          &LogTextView::ShowFindBar);
  // Ctrl+S does what "Save" does, and nothing while the button is greyed.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated,
          ui_.control<QPushButton>(res::IDC_LOG_SAVE), &QPushButton::click);

  // The line filters stand on the buttons' row, the automata's toggles left of "Clear" and the
  // others right of "OK"; they change what is shown and searched, never what is stored or saved.
  filters_ = new LogFilterBar(this);
  filters_->Attach(view_);
  const QRect clear = ui_.control(res::IDC_LOG_CLEAR)->geometry();
  filters_->setGeometry(view_->x(), clear.y(), view_->width(), clear.height());
  filters_->lower();

  // The language toggle stands left of "Clear", after the automata's toggles: one button, down
  // while the protocol is shown in English.
  english_ = new QToolButton(this);
  english_->setObjectName(QStringLiteral("languageEnglish"));
  english_->setText(tr("English"));
  english_->setToolTip(tr("The protocol read in English; up, it is shown as written and saved"));
  english_->setCheckable(true);
  english_->setFocusPolicy(Qt::TabFocus);
  const int englishWidth = english_->sizeHint().width();
  english_->setGeometry(clear.x() - DialogUnitsToPixelsX(6) - englishWidth, clear.y(), englishWidth,
                        clear.height());
  // The automata's toggles share what is left of the row with it; narrower than their hint if
  // need be, never narrower than their caption.
  {
    const int room = english_->x() - DialogUnitsToPixelsX(3) - filters_->x();
    const LineKind automata[] = {LineKind::kA0, LineKind::kA1, LineKind::kA2};
    int wanted = 0;
    for (LineKind k : automata) wanted += filters_->toggle(k)->sizeHint().width() + 2;
    if (wanted > room) {
      const int each = room / 3 - 2;
      for (LineKind k : automata) {
        QToolButton* t = filters_->toggle(k);
        t->setFixedWidth(std::max(each, t->fontMetrics().horizontalAdvance(t->text()) + 6));
      }
    }
  }
  const bool english = LogInEnglish();
  english_->setChecked(english);
  view_->setEnglish(english);
  connect(english_, &QToolButton::toggled, this, &LogDialog::setEnglish);

  // Export English... is a command on the text, not a button of the row.
  exportEnglish_ = new QAction(tr("Export &English..."), this);
  exportEnglish_->setObjectName(QStringLiteral("exportEnglish"));
  exportEnglish_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  exportEnglish_->setShortcutContext(Qt::WindowShortcut);
  addAction(exportEnglish_);
  view_->addMenuAction(exportEnglish_);
  connect(exportEnglish_, &QAction::triggered, this, &LogDialog::OnExportEnglish);

  // The template's size is the default and the smallest; the window may grow.
  templateSize_ = size();
  viewAtTemplateSize_ = view_->geometry();
  filtersAtTemplateSize_ = filters_->geometry();
  for (int id : {res::IDC_LOG_CLEAR, res::IDC_LOG_SAVE, res::IDOK})
    buttonRow_.push_back({ui_.control(id), ui_.control(id)->geometry()});
  buttonRow_.push_back({english_, english_->geometry()});
  setMinimumSize(templateSize_);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

bool LogDialog::english() const { return view_->english(); }

void LogDialog::setEnglish(bool english) {
  {
    const QSignalBlocker block(english_);
    english_->setChecked(english);
  }
  if (english == view_->english()) return;
  view_->setEnglish(english);
  emit languageChanged(english);
  // The window works on in the language chosen; that it will not be remembered is said once.
  if (const auto unwritable = RememberLogInEnglish(english); unwritable && !settingsWarned_) {
    settingsWarned_ = true;
    ShowMessageBox(this, MessageIcon::kWarning,
                   tr("The Log window's language cannot be remembered: \"%1\" cannot be "
                      "written.")
                       .arg(*unwritable));
  }
}

void LogDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (buttonRow_.empty()) return;  // still being built
  const int dw = std::max(0, width() - templateSize_.width());
  const int dh = std::max(0, height() - templateSize_.height());
  view_->setGeometry(viewAtTemplateSize_.adjusted(0, 0, dw, dh));
  filters_->setGeometry(filtersAtTemplateSize_.translated(0, dh).adjusted(0, 0, dw, 0));
  for (const Placed& p : buttonRow_) p.widget->setGeometry(p.atTemplateSize.translated(dw / 2, dh));
}

void LogDialog::setVisible(bool visible) {
  if (!visible && isVisible()) keptGeometry_ = geometry();
  // An explicit geometry also keeps the dialog from centring itself over its owner again.
  if (visible && !isVisible() && keptGeometry_.isValid()) setGeometry(keptGeometry_);
  // First shown with no place remembered: beside its owner, not over its controls.
  if (visible && !isVisible() && !keptGeometry_.isValid() && !testAttribute(Qt::WA_Moved))
    PlaceBeside(this, parentWidget());
  QDialog::setVisible(visible);
}

void LogDialog::RefreshText() { view_->RefreshWithin(kRefreshMs); }

void LogDialog::ShowEnd() {
  if (!isVisible()) return;
  endWanted_ = true;
  if (view_->RefreshWithin(kRefreshMs)) PutCursorAtEnd();
}

void LogDialog::PutCursorAtEnd() {
  endWanted_ = false;
  view_->setCursorPosition({view_->lineCount(), 0});
}

bool LogDialog::CatchUp(int ms) {
  if (!isVisible()) return true;
  const bool done = view_->RefreshWithin(ms);
  if (done && endWanted_) PutCursorAtEnd();
  return done;
}

void LogDialog::OnModelChanged(unsigned changes) {
  if (!isVisible()) return;  // a hidden window shows the protocol anew when it is shown
  if (changes & session::kMoved)
    ShowEnd();
  else if (changes & (session::kStepped | session::kText))
    RefreshText();
}

// The history keeps the text for a move back.
void LogDialog::OnClear() {
  if (model_.Do(session::Command::Clear()).ok()) view_->ClearView();
}

void LogDialog::OnSave() {
  const QString path = AskSavePath(this, QStringLiteral("log"), kTextFiles, QStringLiteral("txt"));
  if (!path.isEmpty()) SaveTo(path);
}

void LogDialog::OnExportEnglish() {
  const QString path =
      AskSavePath(this, QStringLiteral("log-english"), kTextFiles, QStringLiteral("txt"));
  if (!path.isEmpty()) ExportEnglishTo(path);
}

bool LogDialog::ExportEnglishTo(const QString& path) {
  const std::string_view bytes = model_.model().protocol().Bytes();
  const auto error = SaveFileAtomically(QFile::encodeName(path).toStdString(), [bytes](int fd) {
    std::optional<std::string> failure;
    WriteEnglishUtf8(bytes, "\n", [&](std::string_view slice) {
      failure = WriteAll(fd, slice);
      return !failure;
    });
    return failure;
  });
  if (!error) {
    RememberSaveFolderOf(path);
    return true;
  }
  ShowMessageBox(this, MessageIcon::kError, QString::fromLocal8Bit(error->c_str()));
  return false;
}

bool LogDialog::SaveTo(const QString& path) {
  // The bytes go from the protocol's file to the saved one in the kernel.
  const auto error = SaveFileAtomically(QFile::encodeName(path).toStdString(), [this](int fd) {
    return model_.model().protocol().WriteTo(fd);
  });
  if (!error) {
    RememberSaveFolderOf(path);
    return true;
  }
  ShowMessageBox(this, MessageIcon::kError, QString::fromLocal8Bit(error->c_str()));
  return false;
}

// A hidden window kept its old copy; shown, it shows the protocol as it is now.
void LogDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RefreshText();
  emit visibilityChanged();
}

void LogDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  emit visibilityChanged();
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
