#include "protocol/Translate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

using msg::EnglishMessage;
using msg::kEnglish;
using msg::kEnglishCount;
using msg::TextArg;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Segment(const Fmt& f, std::size_t i) {
  std::size_t from = i == 0 ? 0 : f.segEnd[i - 1];
  std::size_t to = i < f.argCount ? f.segEnd[i] : f.length;
  return {f.bytes + from, to - from};
}

std::size_t LeadingSpaces(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[n] == ' ') ++n;
  return n;
}

// A decision tree over the messages' first fixed parts without their leading spaces: each
// node looks at one byte of the line, so a line reaches the few messages it can be after a
// handful of lookups, and only those are matched in full.
class Matcher {
 public:
  Matcher() {
    for (std::size_t i = 0; i < kEnglishCount; ++i) {
      const Fmt& ru = *kEnglish[i].russian;
      std::string_view first = Segment(ru, 0);
      std::size_t lead = LeadingSpaces(first);
      lead_[i] = lead;
      keys_[i] = first.substr(lead);
      textAt_[i] = ru.argCount;
      for (std::size_t a = 0; a < ru.argCount; ++a)
        if (ru.kind[a] == 's') textAt_[i] = a;
    }
    std::vector<std::uint8_t> all(kEnglishCount);
    for (std::size_t i = 0; i < kEnglishCount; ++i) all[i] = static_cast<std::uint8_t>(i);
    nodes_.reserve(128);
    Build(all, 0);
    // Node indices and key positions are bytes (kLeaf is none of them).
    if (nodes_.size() >= 256) std::abort();
    for (const std::string_view k : keys_)
      if (k.size() >= kLeaf) std::abort();
  }

  bool Recognise(std::string_view line, RecognisedLine& out) const {
    const std::size_t spaces = LeadingSpaces(line);
    const std::string_view body = line.substr(spaces);
    // Nodes passed on the way whose own messages end before the byte they look at.
    std::uint8_t path[32];
    std::size_t depth = 0;
    const Node* node = &nodes_[0];
    while (node->pos != kLeaf) {
      if (node->hereCount != 0 && depth < std::size(path))
        path[depth++] = static_cast<std::uint8_t>(node - nodes_.data());
      const std::uint8_t next =
          node->pos < body.size() ? node->child[static_cast<unsigned char>(body[node->pos])] : 0;
      if (next == 0) {
        node = nullptr;
        break;
      }
      node = &nodes_[next];
    }
    if (node && TryAll(*node, line, spaces, out)) return true;
    while (depth > 0)
      if (TryAll(nodes_[path[--depth]], line, spaces, out)) return true;
    return false;
  }

  std::size_t MaxGrowth() const {
    std::ptrdiff_t most = 0;
    for (const EnglishMessage& m : kEnglish)
      most = std::max(most, static_cast<std::ptrdiff_t>(m.english.length) -
                                static_cast<std::ptrdiff_t>(m.russian->length));
    return static_cast<std::size_t>(most);
  }

 private:
  static constexpr std::uint8_t kLeaf = 0xFF;
  // One node in 264 bytes, so the whole tree stays in the first-level cache.
  struct Node {
    std::uint8_t pos = kLeaf;  // the byte of the line's body looked at; kLeaf for a leaf
    std::uint8_t hereBegin = 0, hereCount = 0;  // messages matched in full at this node
    std::uint8_t child[256] = {};               // 0: no message has that byte there
  };

  // Builds the node for `set`, whose keys agree on their first `from` bytes; returns its index.
  std::size_t Build(const std::vector<std::uint8_t>& set, std::size_t from) {
    const std::size_t index = nodes_.size();
    nodes_.emplace_back();
    auto keep = [&](const std::vector<std::uint8_t>& here) {
      nodes_[index].hereBegin = static_cast<std::uint8_t>(here_.size());
      nodes_[index].hereCount = static_cast<std::uint8_t>(here.size());
      here_.insert(here_.end(), here.begin(), here.end());
    };
    bool same = std::all_of(set.begin(), set.end(),
                            [&](std::uint8_t m) { return keys_[m] == keys_[set[0]]; });
    if (same) {
      keep(set);
      return index;
    }
    // The first byte where the keys part (or one of them ends).
    std::size_t pos = from;
    for (;; ++pos) {
      bool split = false;
      for (std::uint8_t m : set)
        if (keys_[m].size() <= pos || keys_[m][pos] != keys_[set[0]][pos]) split = true;
      if (split) break;
    }
    std::vector<std::uint8_t> here;
    std::vector<std::uint8_t> groups[256];
    for (std::uint8_t m : set) {
      if (keys_[m].size() <= pos)
        here.push_back(m);
      else
        groups[static_cast<unsigned char>(keys_[m][pos])].push_back(m);
    }
    keep(here);
    nodes_[index].pos = static_cast<std::uint8_t>(pos);
    for (int b = 0; b < 256; ++b)
      if (!groups[b].empty()) {
        const std::size_t child = Build(groups[b], pos + 1);
        nodes_[index].child[b] = static_cast<std::uint8_t>(child);
      }
    return index;
  }

  bool TryAll(const Node& node, std::string_view line, std::size_t spaces,
              RecognisedLine& out) const {
    for (std::size_t i = node.hereBegin; i < node.hereBegin + node.hereCount; ++i) {
      const std::uint8_t m = here_[i];
      if (spaces >= lead_[m] && Match(m, line, spaces - lead_[m], out)) return true;
    }
    return false;
  }

  // Matches the message's numbers before its text left to right and those after it right to
  // left, so the text (the one free part) is whatever lies between, however it reads.
  bool Match(std::size_t m, std::string_view line, std::size_t indent, RecognisedLine& out) const {
    const Fmt& ru = *kEnglish[m].russian;
    const std::string_view text = line.substr(indent);
    std::string_view seg = Segment(ru, 0);
    if (text.substr(0, seg.size()) != seg) return false;
    std::size_t pos = seg.size();
    const std::size_t textAt = textAt_[m];
    for (std::size_t a = 0; a < textAt; ++a) {
      std::size_t start = pos;
      if (ru.kind[a] == 'd' && pos < text.size() && text[pos] == '-') ++pos;
      std::size_t digits = pos;
      while (pos < text.size() && IsDigit(text[pos])) ++pos;
      if (pos == digits) return false;
      out.args[a] = text.substr(start, pos - start);
      seg = Segment(ru, a + 1);
      if (text.substr(pos, seg.size()) != seg) return false;
      pos += seg.size();
    }
    if (textAt == ru.argCount) {
      if (pos != text.size()) return false;
    } else {
      std::size_t end = text.size();
      for (std::size_t a = ru.argCount; a > textAt; --a) {
        seg = Segment(ru, a);
        if (end < pos + seg.size() || text.substr(end - seg.size(), seg.size()) != seg)
          return false;
        end -= seg.size();
        if (a - 1 == textAt) break;
        std::size_t stop = end;
        while (end > pos && IsDigit(text[end - 1])) --end;
        if (end == stop) return false;
        if (ru.kind[a - 1] == 'd' && end > pos && text[end - 1] == '-') --end;
        out.args[a - 1] = text.substr(end, stop - end);
      }
      out.args[textAt] = text.substr(pos, end - pos);
      if (!SlotHolds(m, out.args[textAt])) return false;
    }
    out.indent = indent;
    out.message = m;
    return true;
  }

  // Whether the free text of message m is one the model writes there: a direction or an event
  // name is; any passenger's name is. A line whose slot holds anything else is not that message.
  static bool SlotHolds(std::size_t m, std::string_view text) {
    switch (kEnglish[m].text) {
      case TextArg::kDirection:
        return std::any_of(std::begin(msg::kEnglishDirections), std::end(msg::kEnglishDirections),
                           [text](const msg::EnglishWord& w) { return text == w.russian->View(); });
      case TextArg::kEvent:
        // e2 starts a trip of the cabin drive alone.
        return text.empty() || text == "e0" || text == "e1" ||
               (text == "e2" && kEnglish[m].russian == &msg::kRunStarted[1]);
      default:
        return true;
    }
  }

  std::vector<Node> nodes_;
  std::vector<std::uint8_t> here_;
  std::size_t lead_[kEnglishCount] = {};
  std::string_view keys_[kEnglishCount];
  std::size_t textAt_[kEnglishCount] = {};
};

const Matcher& TheMatcher() {
  static const Matcher matcher;
  return matcher;
}

std::string_view Direction(std::string_view russian) {
  for (const msg::EnglishWord& w : msg::kEnglishDirections)
    if (russian == w.russian->View()) return w.english.View();
  return russian;
}

// Appends the English line; `text` appends a carried-over text (name, event, unknown line).
template <typename AppendText>
void AppendEnglish(std::string_view line, std::string& out, AppendText appendText) {
  RecognisedLine r;
  if (!TheMatcher().Recognise(line, r)) {
    appendText(line);
    return;
  }
  const EnglishMessage& m = kEnglish[r.message];
  const Fmt& en = m.english;
  out.append(r.indent, ' ');
  for (std::size_t a = 0; a < en.argCount; ++a) {
    out.append(Segment(en, a));
    if (en.kind[a] != 's')
      out.append(r.args[a]);
    else if (m.text == TextArg::kDirection)
      appendText(Direction(r.args[a]));
    else
      appendText(r.args[a]);
  }
  out.append(Segment(en, en.argCount));
}

}  // namespace

bool RecogniseLine(std::string_view line, RecognisedLine& out) {
  return TheMatcher().Recognise(line, out);
}

void AppendEnglishLine(std::string_view line, std::string& out) {
  AppendEnglish(line, out, [&](std::string_view t) { out.append(t); });
}

void AppendEnglishLineUtf8(std::string_view line, std::string& out) {
  AppendEnglish(line, out, [&](std::string_view t) { AppendCp1251AsUtf8(t, out); });
}

std::size_t MaxEnglishGrowth() {
  static const std::size_t growth = TheMatcher().MaxGrowth();
  return growth;
}

std::size_t AppendEnglishLinesUtf8(std::string_view bytes, std::string& out,
                                   std::string_view lineEnd, bool final) {
  std::size_t pos = 0;
  std::size_t search = 0;
  while (pos < bytes.size()) {
    const void* hit = std::memchr(bytes.data() + search, '\n', bytes.size() - search);
    if (!hit) {
      if (!final) return pos;
      AppendEnglishLineUtf8(bytes.substr(pos), out);
      return bytes.size();
    }
    std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
    search = nl + 1;
    if (nl == pos || bytes[nl - 1] != '\r') continue;  // a bare LF is part of the line
    AppendEnglishLineUtf8(bytes.substr(pos, nl - 1 - pos), out);
    out.append(lineEnd);
    pos = search;
  }
  return pos;
}

bool WriteEnglishUtf8(std::string_view bytes, std::string_view lineEnd,
                      const std::function<bool(std::string_view)>& write) {
  constexpr std::size_t kSlice = 4 << 20;
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::string end(lineEnd);
  std::deque<std::future<std::string>> pending;
  bool ok = true;
  auto writeFirst = [&] {
    const std::string english = pending.front().get();
    pending.pop_front();
    ok = ok && write(english);
  };
  while (ok && !bytes.empty()) {
    std::size_t cut = bytes.size();
    if (cut > kSlice) {
      const std::size_t at = bytes.find("\r\n", kSlice);
      cut = at == std::string_view::npos ? bytes.size() : at + 2;
    }
    const std::string_view slice = bytes.substr(0, cut);
    bytes.remove_prefix(cut);
    const bool last = bytes.empty();
    auto translate = [slice, last, &end] {
      std::string english;
      english.reserve(slice.size() + slice.size() / 8);
      AppendEnglishLinesUtf8(slice, english, end, last);
      return english;
    };
    try {
      pending.push_back(std::async(std::launch::async, translate));
    } catch (const std::system_error&) {  // no thread to be had: this slice on this one
      std::promise<std::string> done;
      done.set_value(translate());
      pending.push_back(done.get_future());
    }
    if (pending.size() >= 2 * threads) writeFirst();
  }
  while (!pending.empty()) {
    if (ok)
      writeFirst();
    else
      pending.pop_front();  // waits for the slice's thread
  }
  return ok;
}

}  // namespace vantrel
