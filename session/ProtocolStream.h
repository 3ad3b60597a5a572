// Writes a run's protocol to its output while the run makes it: the text is handed over a slice
// of whole lines at a time, and a thread of its own writes each slice while the model makes the
// next. So each byte is written once, a reader of a pipe sees the protocol grow, and the slices
// cycle through two buffers whose pages stay in place.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/OutputFile.h"
#include "protocol/ByteBuffer.h"

namespace vantrel::session {

class Session;

class ProtocolStream {
 public:
  // A slice is handed over once the protocol holds this much.
  static constexpr std::size_t kSlice = std::size_t{8} << 20;

  // english: the slices are written as their English rendering (UTF-8, LF line ends).
  // directAfter: a regular file takes this many bytes through the page cache, the rest around
  // it where it can.
  ProtocolStream(int fd, bool english,
                 std::uint64_t directAfter = platform::OutputFile::kDirectAfter);
  ~ProtocolStream();
  ProtocolStream(const ProtocolStream&) = delete;
  ProtocolStream& operator=(const ProtocolStream&) = delete;

  // Hands the protocol's text over when it holds a slice (or whatever it holds, with `all`),
  // leaving it an empty buffer to go on in. Waits while the slice before is still written.
  void Take(Session& session, bool all = false);
  // Waits until every slice is written. The failure, if any: a write that failed (the output
  // then ends at its last complete line where it is a file), or a file-size limit that left
  // room for only part of the protocol (cut() then holds).
  std::optional<std::string> Finish();
  bool failed() const;
  bool cut() const { return cut_; }

 private:
  void Write(const ByteBuffer& slice);
  void Loop();

  const bool english_;
  platform::OutputFile out_;
  std::optional<std::uint64_t> room_;  // before the file-size limit, where there is one
  std::mutex mutex_;
  std::condition_variable changed_;
  ByteBuffer buffers_[2];
  ByteBuffer* spare_ = &buffers_[0];  // empty, for the protocol to go on in
  ByteBuffer* writing_ = nullptr;     // handed over, not yet written
  bool stopping_ = false;
  bool cut_ = false;
  std::optional<std::string> failure_;
  std::thread writer_;
};

}  // namespace vantrel::session
