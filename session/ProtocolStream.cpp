#include "session/ProtocolStream.h"

#include "platform/Files.h"
#include "protocol/Translate.h"
#include "session/Session.h"

namespace vantrel::session {

ProtocolStream::ProtocolStream(int fd, bool english, std::uint64_t directAfter)
    : english_(english),
      out_(fd, english ? "\n" : "\r\n", directAfter),
      room_(platform::RoomBeforeFileSizeLimit(fd)) {
  buffers_[0].reserve(kSlice + (kSlice >> 2));
  buffers_[1].reserve(kSlice + (kSlice >> 2));
  writer_ = std::thread([this] { Loop(); });
}

ProtocolStream::~ProtocolStream() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

bool ProtocolStream::failed() const {
  auto* self = const_cast<ProtocolStream*>(this);
  std::lock_guard<std::mutex> lock(self->mutex_);
  return failure_.has_value() || cut_;
}

void ProtocolStream::Take(Session& session, bool all) {
  if (session.model().protocol().Size() < (all ? 1 : kSlice)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return writing_ == nullptr; });
  ByteBuffer* next = spare_;
  lock.unlock();
  // The protocol goes on in the spare buffer; the text it held is now in `next`.
  session.HandOverProtocol(*next);
  lock.lock();
  writing_ = next;
  spare_ = next == &buffers_[0] ? &buffers_[1] : &buffers_[0];
  lock.unlock();
  changed_.notify_all();
}

std::optional<std::string> ProtocolStream::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return writing_ == nullptr; });
  // What the file held back for want of a whole block; the writer is idle now.
  std::optional<std::string> failure = out_.Finish();
  if (failure && !failure_) failure_ = std::move(failure);
  return failure_;
}

void ProtocolStream::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return writing_ != nullptr || stopping_; });
    if (!writing_) return;
    ByteBuffer* slice = writing_;
    const bool skip = failure_.has_value() || cut_;
    lock.unlock();
    if (!skip) Write(*slice);
    slice->clear();  // its pages stay for the slice after next
    lock.lock();
    writing_ = nullptr;
    changed_.notify_all();
  }
}

// Writes one slice of whole lines; under a file-size limit, the whole lines that fit.
void ProtocolStream::Write(const ByteBuffer& slice) {
  std::string english;
  std::string_view bytes = slice.View();
  std::string_view lineEnd = "\r\n";
  if (english_) {
    english.reserve(bytes.size() + bytes.size() / 8);
    AppendEnglishLinesUtf8(bytes, english, "\n", true);
    bytes = english;
    lineEnd = "\n";
  }
  bool cut = false;
  if (room_ && bytes.size() > *room_) {
    const std::size_t end = bytes.substr(0, static_cast<std::size_t>(*room_)).rfind(lineEnd);
    bytes = bytes.substr(0, end == std::string_view::npos ? 0 : end + lineEnd.size());
    cut = true;
  }
  std::optional<std::string> failure = out_.Write(bytes);
  if (room_) *room_ -= std::min<std::uint64_t>(*room_, bytes.size());
  std::lock_guard<std::mutex> lock(mutex_);
  if (failure && !failure_) failure_ = std::move(failure);
  if (cut) cut_ = true;
}

}  // namespace vantrel::session
