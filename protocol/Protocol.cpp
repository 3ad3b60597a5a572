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

namespace {

// Copies n bytes in whole 16-byte blocks: it may read up to 15 bytes past src + n and write as
// many past dst + n (a message's padding, the line's slack). Returns dst + n.
inline char* CopyBlocks(char* dst, const char* src, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) std::memcpy(dst + i, src + i, 16);
  return dst + n;
}

// Copies exactly n bytes of outside text (which has no padding to read past).
inline char* CopyText(char* dst, const char* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n > 16) {
    std::memcpy(dst, src, n);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
  return dst + n;
}

inline char* WriteNumber(char* dst, std::int64_t v) {
  if (v >= 0 && v < 10) {
    *dst = static_cast<char>('0' + v);
    return dst + 1;
  }
  return std::to_chars(dst, dst + 20, v).ptr;
}

// The widest value: 20 characters ("-9223372036854775808").
constexpr std::size_t kNumberWidth = 20;
// The most a line's block copies write past its end.
constexpr std::size_t kSlack = 16;
constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                              ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

}  // namespace

void Protocol::AppendLine(int indent, const Fmt& fmt, std::initializer_list<FmtArg> args) {
  // One check of the room for the longest the line can be; the line is then written in place,
  // the indent and each literal segment as one block (the last with the line end).
  std::size_t most = fmt.length + 2 + kSlack + (indent > 0 ? static_cast<std::size_t>(indent) : 0);
  for (const FmtArg& a : args) most += a.kind == FmtArg::kText ? a.text.size() : kNumberWidth;
  char* p = bytes_.Room(most);
  if (!p) [[unlikely]] {
    AppendLineGrowing(indent, fmt, args);
    return;
  }
  if (indent > 0) {
    if (indent <= 16) {
      std::memcpy(p, kSpaces, 16);
    } else {
      std::memset(p, ' ', static_cast<std::size_t>(indent));
    }
    p += indent;
  }
  std::size_t from = 0;
  const FmtArg* arg = args.begin();
  for (std::size_t i = 0; i < fmt.argCount; ++i) {
    p = CopyBlocks(p, fmt.bytes + from, fmt.segEnd[i] - from);
    from = fmt.segEnd[i];
    if (arg == args.end()) continue;  // a missing value prints as nothing
    if (arg->kind == FmtArg::kText) {
      p = CopyText(p, arg->text.data(), arg->text.size());
    } else {
      p = WriteNumber(p, arg->number);
    }
    ++arg;
  }
  p = CopyBlocks(p, fmt.bytes + from, fmt.length + 2u - from);  // with its CR LF
  bytes_.Commit(p);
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

bool Protocol::UseStore(const StoreSettings& settings, std::string* error) {
  // A store or an output that meets a file-size limit is full, not the end of the process.
  platform::IgnoreFileSizeSignal();
  // The threads that fault pages in ahead of the writer start now, not at the first long line.
  platform::PrefaultWorks();
  if (!settings.inMemory) {
    std::string why;
    if (auto bad = platform::PrepareFolder(settings.folder)) {
      why = *bad;
    } else {
      const std::uint64_t total = platform::FileSystemBytes(settings.folder).value_or(0);
      const std::uint64_t keep = KeepFreeBytes(settings, total);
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
