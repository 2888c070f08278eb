/*
 * Provides an IStream over a byte vector in memory. Reads, writes and seeks share one position,
 * and a mutex covers both position and bytes, so each call is atomic but a seek followed by a read
 * is not. MemoryStreamBytes gets the contents back from a plain IStream pointer by asking for a
 * private interface id that only this class answers.
 */
#include "com/stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "com/server.h"

namespace {

class MemoryStream final : public vek::com::ComObject<MemoryStream, IStream> {
 public:
  explicit MemoryStream(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

  HRESULT Read(void* data, ULONG size, ULONG* read) override {
    if (!data && size) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    // The position may lie past the end after a seek or a shrink; a plain subtraction would then
    // wrap to a huge count.
    std::size_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
    ULONG n = static_cast<ULONG>(std::min<std::size_t>(left, size));
    if (n) std::memcpy(data, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    // A short read is still a success: from position 7 of 10 bytes, a request for 5 gives 3 and
    // S_FALSE.
    return n == size ? S_OK : S_FALSE;
  }
  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    if (!data && size) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(mutex_);
    // Grows only when the write passes the end. With 4 bytes and the position at 10, writing 2
    // gives 12 bytes, of which 4 to 9 are zero.
    if (pos_ + size > bytes_.size() && !Resize(pos_ + size)) return E_OUTOFMEMORY;
    if (size) std::memcpy(bytes_.data() + pos_, data, size);
    pos_ += size;
    if (written) *written = size;
    return S_OK;
  }
  HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* new_position) override {
    std::lock_guard lock(mutex_);
    LONGLONG base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(bytes_.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Refuses a target before the start or beyond LONGLONG. The upper limit is tested by
    // subtraction, as the sum itself could overflow. The position is unchanged on failure.
    if ((move < 0 && base + move < 0) || (move > 0 && base > std::numeric_limits<LONGLONG>::max() - move))
      return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::size_t>(base + move);
    if (new_position) *new_position = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULONGLONG size) override {
    std::lock_guard lock(mutex_);
    // The position does not move, even when the stream becomes shorter than it.
    return Resize(size) ? S_OK : E_OUTOFMEMORY;
  }
  std::vector<BYTE> Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

  static constexpr IID kClassIid = vek::com::Guid("{6B3C1F0E-7A54-4C1D-9E7B-2D8A1F4C5E10}");

 protected:
  HRESULT QueryOther(REFIID riid, void** object) override {
    // Lets MemoryStreamBytes find the object behind the interface.
    if (riid == kClassIid) {
      // This reference is the one MemoryStreamBytes gives back with Release.
      AddRef();
      *object = this;
      return S_OK;
    }
    return E_NOINTERFACE;
  }

 private:
  // A seek may go far past the end; the size that follows from it must fail
  // here rather than throw out of a COM method.
  bool Resize(ULONGLONG size) {
    // Beyond max_size the vector would throw length_error, which the handler below does not catch.
    if (size > bytes_.max_size()) return false;
    try {
      bytes_.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  std::mutex mutex_;
  std::vector<BYTE> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace vek::com {

HRESULT CreateMemoryStream(std::vector<BYTE> initial, IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    return MakeObject<MemoryStream>(std::move(initial))->QueryInterface(IidOf<IStream>(), reinterpret_cast<void**>(out));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

std::vector<BYTE> MemoryStreamBytes(IStream* stream) {
  void* p = nullptr;
  // A stream of another class does not know this id and gives an empty result, just as an empty
  // memory stream does.
  if (!stream || FAILED(stream->QueryInterface(MemoryStream::kClassIid, &p))) return {};
  auto* s = static_cast<MemoryStream*>(p);
  // Copied while the reference is still held, since Release may destroy the object.
  auto bytes = s->Bytes();
  s->Release();
  return bytes;
}

}  // namespace vek::com
