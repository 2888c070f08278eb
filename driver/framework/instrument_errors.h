#pragma once
// The instrument's errors as the status poll collects them, oldest first.
#include <string>
#include <string_view>

#include "framework/collections.h"
#include "sys/wintypes.h"

class CInstrumentSpecificError {
 public:
  CInstrumentSpecificError(LONG code, std::u16string text) : m_code(code), m_text(std::move(text)) {}
  LONG Code() const { return m_code; }
  const std::u16string& Text() const { return m_text; }

 private:
  LONG m_code;
  std::u16string m_text;
};

class CInstrumentSpecificErrorList : public CCollection<CInstrumentSpecificError, 256, 0> {
 public:
  // Appends a copy of (code, text) and returns the new count. When the list
  // is full the oldest entry makes room.
  int Add(LONG code, std::u16string_view text);
  using CCollection::Add;
  // Takes the oldest entry out; false when the list is empty.
  bool TakeFirst(LONG& code, std::u16string& text);
};
