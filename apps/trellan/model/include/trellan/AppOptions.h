#pragma once
// The sequence editor's options in the user hive under
// Software\Quelmor\Vek6tStdApps\Trellan: the instrument resource, the model type and value
// limits found by the last instrument check, its identity texts, the graph
// colours and one flag. Loaded once at start; saved by the preferences only.
#include <string>
#include <string_view>

#include "sys/wintypes.h"

namespace vek::trellan {

// The instrument record (model type and ten limits); zero-filled.
struct INSTRLIMITS {
  DWORD ModelType = 0;
  double MinCurr = 0.0;       // A
  double MaxCurr = 0.0;
  double MinPow = 0.0;        // W
  double MaxPow = 0.0;
  double MinCond = 0.0;       // S
  double MaxCond = 0.0;
  double MinVolt = 0.0;       // V
  double MaxVolt = 0.0;
  double MinTimeSlice = 0.0;  // s, fast program
  double MaxTimeSlice = 0.0;
};

inline constexpr char16_t kTrellanOptionsName[] = u"Vek6tStdApps\\Trellan";

class CAppOptions {
 public:
  CAppOptions() = default;
  virtual ~CAppOptions() = default;

  // Opens (creating) the key and reads every value; each unreadable value
  // takes its default. Save writes them all back.
  void Load();
  void Save();

  float GetMinCurr() const { return static_cast<float>(InstrLimits.MinCurr); }
  float GetMaxCurr() const { return static_cast<float>(InstrLimits.MaxCurr); }
  float GetMinPow() const { return static_cast<float>(InstrLimits.MinPow); }
  float GetMaxPow() const { return static_cast<float>(InstrLimits.MaxPow); }
  float GetMinCond() const { return static_cast<float>(InstrLimits.MinCond); }
  float GetMaxCond() const { return static_cast<float>(InstrLimits.MaxCond); }
  float GetMinVolt() const { return static_cast<float>(InstrLimits.MinVolt); }
  float GetMaxVolt() const { return static_cast<float>(InstrLimits.MaxVolt); }
  float GetMinTimeSlice() const { return static_cast<float>(InstrLimits.MinTimeSlice); }
  float GetMaxTimeSlice() const { return static_cast<float>(InstrLimits.MaxTimeSlice); }

  // Value limits of a program mode (case ignored); NaN for an unknown mode.
  float GetMinValue(std::u16string_view mode) const;
  float GetMaxValue(std::u16string_view mode) const;

  std::u16string IoResource;
  INSTRLIMITS InstrLimits;
  DWORD ColourAxis = 0;
  DWORD ColourBack = 0;
  std::u16string Vendor;
  std::u16string Model;
  std::u16string SN;
  std::u16string Version;
  DWORD ShowValidateMsg = 0;
};

}  // namespace vek::trellan
