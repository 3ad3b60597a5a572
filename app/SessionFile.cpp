#include "app/SessionFile.h"

#include <QDateTime>
#include <QFile>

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

ReadSession ReadSessionFile(const QString& path) {
  ReadSession out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = QObject::tr("Cannot open the session \"%1\": %2").arg(path, file.errorString());
    return out;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    out.error = QObject::tr("Cannot read the session \"%1\": %2").arg(path, file.errorString());
    return out;
  }
  session::Parsed parsed = session::Parse(std::string_view(bytes.constData(), bytes.size()));
  if (parsed.error) {
    out.error = QObject::tr("The session \"%1\" cannot be opened:\n%2")
                    .arg(path, QString::fromStdString(*parsed.error));
    return out;
  }
  out.commands = std::move(parsed.commands);
  return out;
}

}  // namespace vantrel
