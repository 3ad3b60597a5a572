// A session model wired to the insight windows the way the main window wires them, and a reader
// of the protocol that tells what each automaton did in a step, for the insight tests.
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProtocolLines.h"
#include "app/SessionModel.h"
#include "app/insight/Insight.h"
#include "model/Simulator.h"
#include "protocol/Cp1251.h"
#include "session/Command.h"
#include "session/Session.h"

namespace vantrel::insighttest {

struct InsightRig {
  SessionModel model{session::Session::kRunSeed};
  const Simulator& sim = model.model();
  std::unique_ptr<insight::Insight> insight;

  explicit InsightRig(bool writeLog = true) {
    insight = std::make_unique<insight::Insight>(
        sim, [this](AutomatonObserver* o) { model.setAutomatonObserver(o); }, nullptr);
    model.setStepListener(insight.get());
    QObject::connect(&model, &SessionModel::changed, insight.get(), &insight::Insight::Refresh);
    model.Start();
    if (!writeLog) model.Do(session::Command::WriteLog(false));
  }
  ~InsightRig() { DropInsight(); }
  // The windows' driver goes, as when the main window closes; the session stays.
  void DropInsight() {
    model.setStepListener(nullptr);
    insight.reset();
  }

  // A passenger added by the user; enterAt 0 means the current step.
  void Add(int from, int to, std::uint32_t patience = 600, std::uint32_t enterAt = 0,
           std::string name = {}) {
    session::HumanValues v;
    v.offeredName = name.empty();
    v.name = name;
    v.from = static_cast<std::uint8_t>(from);
    v.to = static_cast<std::uint8_t>(to);
    v.patience = patience;
    if (enterAt != 0) v.at = enterAt;
    model.Do(session::Command::Human(v));
  }
  void Step() { model.Do(session::Command::Step(1)); }
  void Do(const session::Command& c) { model.Do(c); }
  // Whatever the windows have not been told yet, now.
  void Flush() { model.Flush(); }
};

inline std::vector<std::string> ProtocolLines(std::string_view bytes) {
  return testing::Lines(bytes);
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// What the protocol says about one step, read from its text alone.
struct ProtocolStep {
  QStringList lines;    // predicate and action lines, without indentation
  QList<int> automata;  // whose line each is, from the enclosing run lines
  bool ran[3] = {};
  int from[3] = {-1, -1, -1};
  int to[3] = {-1, -1, -1};
};

// The section of the latest step begin marker.
inline ProtocolStep LastProtocolStep(std::string_view protocol) {
  const std::size_t marker = protocol.rfind(">>>>> ");
  const std::vector<std::string> lines =
      ProtocolLines(protocol.substr(marker == std::string_view::npos ? 0 : marker));
  const std::size_t begin = 0;
  ProtocolStep step;
  std::vector<int> running;
  const std::string automat = "Автомат A";
  for (std::size_t i = begin + 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    l.remove_prefix(std::min(l.find_first_not_of(' '), l.size()));
    if (StartsWith(l, "<<<<< ") || StartsWith(l, "** ")) continue;
    if (StartsWith(l, automat)) {
      const int a = l[automat.size()] - '0';
      const QString rest = QString::fromUtf8(l.data(), static_cast<qsizetype>(l.size()));
      const QStringList words = rest.split(' ');
      if (rest.contains(QStringLiteral("запущен"))) {
        running.push_back(a);
        step.ran[a] = true;
      } else if (rest.contains(QStringLiteral("перешёл"))) {
        step.from[a] = words[words.size() - 4].toInt();
        step.to[a] = words.last().toInt();
      } else if (rest.contains(QStringLiteral("сохранил"))) {
        step.from[a] = step.to[a] = words.last().toInt();
      } else if (rest.contains(QStringLiteral("завершил"))) {
        running.pop_back();
      }
      continue;
    }
    step.lines << QString::fromUtf8(l.data(), static_cast<qsizetype>(l.size()));
    step.automata << (running.empty() ? -1 : running.back());
  }
  return step;
}

}  // namespace vantrel::insighttest
