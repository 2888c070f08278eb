/*
 * Filters a record's texts for XML, returning the count of what was dropped, and copies whole
 * containers of records.
 */
#include "cobbet/StoreMem.h"

#include "appcommon/XmlText.h"

namespace vek::cobbet {

std::size_t SetMemo(STOREMEM& memory, std::u16string_view text) {
  memory.Memo.assign(text);
  return app::DropNonXmlCharacters(memory.Memo);
}

std::size_t DropNonXmlText(STOREMEM& memory) {
  std::size_t dropped = 0;
  for (std::u16string* text : {&memory.Memo, &memory.Mode, &memory.Crange, &memory.Vrange,
                               &memory.CurrProtectAction, &memory.PowProtectAction})
    dropped += app::DropNonXmlCharacters(*text);
  return dropped;
}

void CStoreMemContainer::CopyTo(CStoreMemContainer& to) const {
  to.RemoveAll();
  // Each record is copied anew; a null entry becomes a default record, so count and positions stay
  // the same.
  for (int i = 0; i < GetCount(); ++i)
    to.Add(GetAt(i) ? std::make_unique<STOREMEM>(*GetAt(i)) : std::make_unique<STOREMEM>());
}

}  // namespace vek::cobbet
