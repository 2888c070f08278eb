/*
 * Writes and reads the control's properties as one fixed sequence of fields. Writer and Reader
 * turn numbers and texts into bytes and back, and SaveProperties and LoadProperties use them in
 * the same field order. SavedSize works out the length from the same layout, so a change to the
 * layout has to be made in all three.
 */
#include "property_stream.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "com/variant.h"

namespace vek::tabrel {
namespace {

// Longer texts are no key names; a length beyond it marks a damaged stream.
constexpr DWORD kMaxTextBytes = 0x10000;

// Remembers the first failure and skips all later writes, so SaveProperties can put every field
// without checks and ask Result once at the end.
class Writer {
 public:
  explicit Writer(IStream* stream) : stream_(stream) {}
  template <class T>
  void Put(T value) {
    unsigned char bytes[sizeof(T)];
    // Lowest byte first, whatever the machine's own order: the DWORD 0x00000700 becomes 00 07 00
    // 00.
    for (std::size_t i = 0; i < sizeof(T); ++i)
      bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
    Raw(bytes, sizeof bytes);
  }
  void Text(const std::optional<std::u16string>& text) {
    Put<USHORT>(VT_BSTR);
    // A null text is written as length 0, while an empty one has length 2 for its NUL, so the two
    // stay distinct when read back.
    if (!text) {
      Put<DWORD>(0);
      return;
    }
    Put<DWORD>(static_cast<DWORD>((text->size() + 1) * sizeof(char16_t)));
    for (char16_t c : *text) Put<USHORT>(c);
    Put<USHORT>(0);
  }
  HRESULT Result() const { return hr_; }

 private:
  void Raw(const void* data, ULONG size) {
    if (FAILED(hr_)) return;
    ULONG written = 0;
    hr_ = stream_->Write(data, size, &written);
    // A stream can report success yet take fewer bytes, so the count is checked too.
    if (SUCCEEDED(hr_) && written != size) hr_ = STG_E_READFAULT;
  }
  IStream* stream_;
  HRESULT hr_ = S_OK;
};

class Reader {
 public:
  explicit Reader(IStream* stream) : stream_(stream) {}
  template <class T>
  bool Get(T* value) {
    unsigned char bytes[sizeof(T)];
    if (!Raw(bytes, sizeof bytes)) return false;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    *value = static_cast<T>(v);
    return true;
  }
  bool Text(std::optional<std::u16string>* text) {
    USHORT type = 0;
    DWORD length = 0;
    if (!Get(&type) || type != VT_BSTR || !Get(&length)) return false;
    if (length == 0) {
      text->reset();
      return true;
    }
    // Checked before the buffer is allocated, so a damaged length cannot demand a huge one. An odd
    // length cannot hold whole UTF-16 units.
    if (length % sizeof(char16_t) != 0 || length > kMaxTextBytes) return false;
    std::vector<unsigned char> bytes(length);
    if (!Raw(bytes.data(), length)) return false;
    std::u16string chars(length / 2, u'\0');
    for (std::size_t i = 0; i < chars.size(); ++i)
      chars[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // The NUL counts in the stored length but is not part of the text: length 6 gives two
    // characters.
    if (chars.back() != u'\0') return false;
    chars.pop_back();
    *text = std::move(chars);
    return true;
  }

 private:
  bool Raw(void* data, ULONG size) {
    ULONG read = 0;
    const HRESULT hr = stream_->Read(data, size, &read);
    return SUCCEEDED(hr) && read == size;
  }
  IStream* stream_;
};

}  // namespace

HRESULT SaveProperties(IStream* stream, const PersistedProperties& p) {
  if (!stream) return E_POINTER;
  Writer w(stream);
  w.Put<DWORD>(kStreamVersion);
  w.Put<ULONG>(p.cx);
  w.Put<ULONG>(p.cy);
  w.Put<USHORT>(VT_I4);
  w.Put<DWORD>(static_cast<DWORD>(p.branch));
  w.Text(p.vendor);
  w.Text(p.app_name);
  return w.Result();
}

HRESULT LoadProperties(IStream* stream, PersistedProperties* properties) {
  if (!stream || !properties) return E_POINTER;
  Reader r(stream);
  // Fields are gathered in a local, and the caller's struct is assigned only after the last one
  // has been read.
  PersistedProperties p;
  DWORD version = 0, branch = 0;
  USHORT branch_type = 0;
  if (!r.Get(&version)) return STG_E_READFAULT;
  // Lower version numbers pass and are read with this same layout.
  if (version > kStreamVersion) return E_FAIL;
  if (!r.Get(&p.cx) || !r.Get(&p.cy) || !r.Get(&branch_type) || branch_type != VT_I4 ||
      !r.Get(&branch) || !r.Text(&p.vendor) || !r.Text(&p.app_name))
    return STG_E_READFAULT;
  // The branch travels as an unsigned DWORD; casting back restores the sign, so -1 survives the
  // trip.
  p.branch = static_cast<LONG>(branch);
  *properties = std::move(p);
  return S_OK;
}

ULONGLONG SavedSize(const PersistedProperties& p) {
  auto text = [](const std::optional<std::u16string>& t) -> ULONGLONG {
    // Type tag, length, then the characters with their NUL. The default texts of 7 and 17
    // characters take 22 and 42 bytes, which with the 18 fixed bytes makes 82.
    return 2 + 4 + (t ? (t->size() + 1) * sizeof(char16_t) : 0);
  };
  return 4 + 4 + 4 + 2 + 4 + text(p.vendor) + text(p.app_name);
}

}  // namespace vek::tabrel
