#include "protocol/Protocol.h"

#include <charconv>
#include <cstring>

#include "platform/FileStore.h"
#include "platform/Files.h"
#include "platform/Prefault.h"
#include "protocol/ProtocolWatch.h"

namespace vantrel {

std::string MakeIndent(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

Protocol::~Protocol() {
  if (watch_) watch_->protocol_ = nullptr;
}

void Protocol::SetWatch(ProtocolWatch* watch) {
  watch_ = watch;
  if (watch_) watch_->UseStoreOf(bytes_);
}

void Protocol::Clear() {
  if (watch_) watch_->Cleared(bytes_);
  bytes_.clear();
}

void Protocol::ExchangeText(ByteBuffer& other) {
  if (watch_) watch_->Replaced();
  bytes_.swap(other);
}

void Protocol::ClearInto(ByteBuffer& keep) {
  if (watch_) watch_->Replaced();
  // The next text is kept where this one was: in a file of the same folder, or in memory.
  ByteBuffer fresh;
  fresh.UseStoreOf(bytes_);
  keep.swap(bytes_);
  bytes_.swap(fresh);
}

bool Protocol::SetLength(std::size_t n) {
  const std::size_t old = bytes_.size();
  if (n == old) return true;
  if (!bytes_.set_size(n)) return false;
  if (watch_) watch_->LengthSet(old, n);
  return true;
}

void Protocol::FillAt(std::size_t n) {
  if (n < bytes_.size()) SetLength(n);
  bytes_.MarkFull();
}

// The same line appended piece by piece, growing the buffer as a piece needs: where the room
// runs out, the store grows exactly as an append of each piece makes it grow.
void Protocol::AppendLineGrowing(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  const std::size_t start = bytes_.size();
  if (indent > 0) bytes_.append(static_cast<std::size_t>(indent), ' ');
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    bytes_.append(fmt.bytes + from, fmt.segEnd[i] - from);
    from = fmt.segEnd[i];
    if (arg == args.end()) continue;
    if (arg->kind == FmtArg::kText) {
      bytes_.append(arg->text);
    } else {
      char digits[24];
      auto res = std::to_chars(digits, digits + sizeof digits, arg->number);
      bytes_.append(digits, static_cast<std::size_t>(res.ptr - digits));
    }
    ++arg;
  }
  bytes_.append(fmt.bytes + from, fmt.length - from);
  bytes_.append("\r\n", 2);
  if (bytes_.full()) [[unlikely]]
    bytes_.truncate(start);  // never half a line
}

void Protocol::AppendRawLine(std::string_view text) {
  const std::size_t start = bytes_.size();
  bytes_.append(text);
  bytes_.append("\r\n", 2);
  if (bytes_.full()) [[unlikely]]
    bytes_.truncate(start);
}

// The room the protocol's store takes when it is set up, its pages faulted in in the
// background from then on, so that the first lines find them there.
constexpr std::size_t kPreparedBytes = std::size_t{1} << 20;

namespace {

// The free space a store in the settings' folder leaves on its file system.
std::uint64_t KeepFreeInFolder(const StoreSettings& settings) {
  return KeepFreeBytes(settings, platform::FileSystemBytes(settings.folder).value_or(0));
}

}  // namespace

bool Protocol::UseStore(const StoreSettings& settings, std::string* error) {
  // A store or an output that meets a file-size limit is full, not the end of the process.
  platform::IgnoreFileSizeSignal();
  // The threads that fault pages in ahead of the writer start now, not at the first long line.
  platform::PrefaultWorks();
  // A file of the caller's; where it cannot be used, the folder's store follows. A view keeps
  // the text it has cleared in a file of the folder where it can, else in memory.
  if (settings.file >= 0 && bytes_.UseOpenFile(settings.file, settings.folder, 0, nullptr)) {
    if (watch_ && !settings.inMemory && !platform::PrepareFolder(settings.folder)) {
      ByteBuffer aside;
      if (aside.UseFile(settings.folder, KeepFreeInFolder(settings), nullptr))
        watch_->KeepAsideIn(aside);
    }
    bytes_.Prepare(kPreparedBytes);
    return true;
  }
  if (!settings.inMemory) {
    std::string why;
    if (auto bad = platform::PrepareFolder(settings.folder)) {
      why = *bad;
    } else {
      const std::uint64_t keep = KeepFreeInFolder(settings);
      // The watch's file is made first: the text moves only when both can be had.
      ByteBuffer aside;
      if ((!watch_ || aside.UseFile(settings.folder, keep, &why)) &&
          bytes_.UseFile(settings.folder, keep, &why)) {
        if (watch_) watch_->KeepAsideIn(aside);
        bytes_.Prepare(kPreparedBytes);
        return true;
      }
    }
    if (error) *error = "cannot keep the protocol in \"" + settings.folder + "\": " + why;
  }
  if (const std::optional<platform::PhysicalMemory> memory = platform::MachineMemory()) {
    const std::size_t half = memory->pages / 2 * memory->pageSize;
    bytes_.LimitMemory(half);
    if (watch_) watch_->LimitMemory(half);
  }
  bytes_.Prepare(kPreparedBytes);
  return false;
}

std::string Protocol::FullMessage() const {
  std::string why;
  switch (bytes_.fullCause()) {
    case ByteBuffer::FullCause::kKeepFree:
      why = "the disk of \"" + bytes_.folder() + "\" would have less than " +
            HumanSize(bytes_.keepFree()) + " free";
      break;
    case ByteBuffer::FullCause::kSystem:
      why = "\"" + bytes_.folder() + "\": " + std::strerror(bytes_.fullErrno());
      break;
    case ByteBuffer::FullCause::kAddressSpace:
      why = "no address space is left to map it";
      break;
    case ByteBuffer::FullCause::kMemory:
      why = "no memory is left for it";
      break;
    case ByteBuffer::FullCause::kRecorded:
      why = "its store was full at this point when the session was recorded";
      break;
    case ByteBuffer::FullCause::kFileSizeLimit:
      why = "its file may not pass this process's file-size limit (ulimit -f) of " +
            HumanSize(bytes_.fileSizeLimit());
      break;
    case ByteBuffer::FullCause::kNone:
      why = "it is not full";
      break;
  }
  const std::string size =
      std::to_string(Size()) + " bytes" + (Size() >= 1024 ? " (" + HumanSize(Size()) + ")" : "");
  return "The protocol cannot grow: " + why + ". It holds " + size +
         ", every line up to the last complete one.";
}

std::optional<std::string> Protocol::WriteTo(int fd, std::size_t length) const {
  const std::size_t n = length < bytes_.size() ? length : bytes_.size();
  if (bytes_.fd() >= 0) return platform::CopyFileRange(bytes_.fd(), 0, n, fd);
  return platform::WriteAll(fd, Bytes().substr(0, n));
}

}  // namespace vantrel
