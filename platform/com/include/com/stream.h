#pragma once
// A byte stream for persistence, and one kept in memory.
#include <vector>

#include "com/unknown.h"

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct ISequentialStream : IUnknown {
  VEK_INTERFACE_IID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  // Reads up to `size` bytes; *read (optional) gets the count. S_FALSE at the end.
  virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
};

struct IStream : ISequentialStream {
  VEK_INTERFACE_IID("{0000000C-0000-0000-C000-000000000046}");
  using Base = ISequentialStream;
  virtual HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* new_position) = 0;
  virtual HRESULT SetSize(ULONGLONG size) = 0;
};

namespace vek::com {
// A stream over a growable buffer, starting with `initial` and positioned at 0.
HRESULT CreateMemoryStream(std::vector<BYTE> initial, IStream** out);
// The whole content of a memory stream made by CreateMemoryStream.
std::vector<BYTE> MemoryStreamBytes(IStream* stream);
}  // namespace vek::com
