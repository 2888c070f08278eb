#pragma once
// One setup memory of a load and the container of the 100 memories.
#include <cstddef>
#include <string>
#include <string_view>

#include "appcommon/AnyContainer.h"

namespace vek::cobbet {

inline constexpr int kMemoryCount = 100;

// A preset block (A, B or C): each quantity for the HIGH, MEDium and LOW range.
struct STOREPRESET {
  float Curr_H = 0.0f, Curr_M = 0.0f, Curr_L = 0.0f;
  float Pow_H = 0.0f, Pow_M = 0.0f, Pow_L = 0.0f;
  float Cond_H = 0.0f, Cond_M = 0.0f, Cond_L = 0.0f;
  float Volt_H = 0.0f, Volt_M = 0.0f, Volt_L = 0.0f;
};

struct STOREMEM {
  std::u16string Memo;
  std::u16string Mode = u"CC";
  std::u16string Crange = u"HIGH";
  std::u16string Vrange = u"HIGH";
  float Curr = 0.0f;                           // A
  float CurrProtect = 0.0f;                    // A
  std::u16string CurrProtectAction = u"TRIP";
  float Pow = 0.0f;                            // W
  float PowProtect = 0.0f;                     // W
  std::u16string PowProtectAction = u"TRIP";
  float Volt = 0.0f;                           // V
  float VoltProtect = 0.0f;                    // V
  float Cond = 0.0f;                           // S
  float SoftStartTime = 0.0f;                  // s
  int CountTime = 0;                           // flag
  int Response = 0;
  float SlewRate = 0.0f;                       // A/us
  float PulseFreq = 0.0f;
  float PulseDuty = 0.0f;
  float InputTime = 0.0f;                      // s
  STOREPRESET A;
  STOREPRESET B;
  STOREPRESET C;
};

// The memo as an editor or a paste gives it. Characters a document cannot
// carry are dropped; returns how many (0: taken as given), for a note.
std::size_t SetMemo(STOREMEM& memory, std::u16string_view text);
// Drops such characters from every text of the record (a file read);
// returns how many.
std::size_t DropNonXmlText(STOREMEM& memory);

class CStoreMemContainer : public app::CAnyContainer<STOREMEM, 100, true> {
 public:
  ~CStoreMemContainer() override = default;
  // `to` becomes a copy of this container's records (a transfer works on
  // its own copy while the window keeps the document).
  void CopyTo(CStoreMemContainer& to) const;
};

}  // namespace vek::cobbet
