/*
 * Keeps the instrument errors as a bounded queue: Add pushes out the oldest entry at kCapacity,
 * and TakeFirst hands out the front one.
 */
#include "framework/instrument_errors.h"

int CInstrumentSpecificErrorList::Add(LONG code, std::u16string_view text) {
  if (m_count >= kCapacity) RemoveAt(kIndexBase);
  auto* entry = new CInstrumentSpecificError(code, std::u16string(text));
  // An entry the collection refuses has no other holder, so it is deleted here.
  if (!CCollection::Add(entry)) delete entry;
  return m_count;
}

bool CInstrumentSpecificErrorList::TakeFirst(LONG& code, std::u16string& text) {
  CInstrumentSpecificError* first = GetAt(0);
  if (!first) return false;
  // Both values are copied before RemoveAt, because first must not be used afterwards.
  code = first->Code();
  text = first->Text();
  RemoveAt(kIndexBase);
  return true;
}
