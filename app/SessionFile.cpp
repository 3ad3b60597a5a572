#include "app/SessionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Version.h"
#include "session/Scenario.h"

namespace vantrel {

std::string SessionText(const session::Session& session, const QDateTime& when,
                        std::size_t* altered) {
  std::string text = "# Vantrel session: run it with vantrel-run, or open it in Vantrel.\n";
  text += "# Vantrel " VANTREL_VERSION ", saved ";
  text += when.toUTC().toString(Qt::ISODate).toStdString();
  text += "\n";
  text += session.ScenarioText(altered);
  return text;
}

namespace {

// Bytes asked of a stream in one read, and the least room left for one read of a file.
constexpr std::size_t kChunk = 64 * 1024;

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

SessionFileReader::SessionFileReader(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {}

SessionFileReader::~SessionFileReader() {
  delete notifier_;
  if (fd_ >= 0) ::close(fd_);
}

bool SessionFileReader::Start() {
  // Without O_NONBLOCK, opening a FIFO waits for a writer inside open().
  fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = tr("Cannot open the session \"%1\": %2").arg(path_, ErrnoText(errno));
    End();
    return true;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
    // The text is read into room of the file's size, so it is never copied as it grows.
    text_.reserve(static_cast<std::size_t>(st.st_size) + 1);
    return ReadAvailable();
  }
  // A FIFO with no writer reads as ended at once, so its first read waits until poll() says
  // there is something: bytes, or a writer that came and went.
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    if (ReadAvailable()) emit finished();
  });
  return false;
}

bool SessionFileReader::ReadAvailable() {
  if (over_) return true;
  for (;;) {
    const std::size_t size = text_.size();
    std::size_t room = text_.capacity() - size;
    // A file fills the room of its size (one more byte tells that it ended); a stream, or a
    // file that grew, gets more room as it comes.
    if (notifier_ ? room < kChunk : room == 0) {
      text_.reserve(std::max(2 * text_.capacity(), size + kChunk));
      room = text_.capacity() - size;
    }
    if (notifier_) room = kChunk;
    text_.resize(size + room);
    const ssize_t n = ::read(fd_, text_.data() + size, room);
    const int why = errno;
    text_.resize(n > 0 ? size + static_cast<std::size_t>(n) : size);
    if (n == 0) break;
    if (n < 0) {
      if (why == EINTR) continue;
      if (why == EAGAIN || why == EWOULDBLOCK) return false;
      error_ = tr("Cannot read the session \"%1\": %2").arg(path_, ErrnoText(why));
      break;
    }
    if (std::memchr(text_.data() + size, '\0', static_cast<std::size_t>(n)) != nullptr) break;
  }
  End();
  return true;
}

void SessionFileReader::End() {
  over_ = true;
  if (notifier_) notifier_->setEnabled(false);
}

ReadSession CheckSessionText(const QString& path, std::string text, std::optional<QString> error) {
  ReadSession out;
  out.error = std::move(error);
  if (!out.error) {
    if (auto bad = session::Check(text))
      out.error = QObject::tr("The session \"%1\" cannot be opened:\n%2")
                      .arg(path, QString::fromStdString(*bad));
  }
  if (!out.error) out.text = std::move(text);
  return out;
}

}  // namespace vantrel
