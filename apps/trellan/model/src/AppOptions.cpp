/*
 * Moves the editor's options between a CAppOptions object and the current user's registry hive,
 * and answers which value limits apply to a program mode. Load and Save walk the same table,
 * kOptionValues, so an option added there is both read and written. The limits land in
 * InstrLimits, where GetMinValue and GetMaxValue pick them out by mode through a second table,
 * kModeLimits. Those two return whatever InstrLimits holds at the time of the call, so a Load or
 * an edit of the limits shows at the next call.
 */
#include "trellan/AppOptions.h"

#include <array>
#include <limits>

#include "appcommon/Registry.h"
#include "appcommon/WideText.h"

namespace vek::trellan {
namespace {

enum class EKind { kString, kDword, kLimitDword, kLimitDouble };

// The values in the order they are read and written, with their defaults.
struct OPTIONVALUE {
  // Kind decides which one of the four member pointers a row uses; the other three are null. The
  // two must agree, because Load and Save follow the pointer for that kind without testing it.
  const char16_t* Name;
  EKind Kind;
  std::u16string CAppOptions::*Text;
  DWORD CAppOptions::*Dword;
  DWORD INSTRLIMITS::*LimitDword;
  double INSTRLIMITS::*LimitDouble;
  const char16_t* TextDefault;
  // Serves the DWORD kinds as well as the doubles. A double holds any 32-bit whole number exactly,
  // so 0xFFFFFF comes back as 16777215 after the cast in Load.
  double NumberDefault;
};

// The array size has to match the number of rows. With a size too large, the spare rows would be
// zero-filled, which makes them kString with a null Text pointer, and Load would follow it.
constexpr std::array<OPTIONVALUE, 19> kOptionValues{{
    {u"IoResource", EKind::kString, &CAppOptions::IoResource, nullptr, nullptr, nullptr,
     u"GPIB0::1::INSTR", 0},
    {u"ModelType", EKind::kLimitDword, nullptr, nullptr, &INSTRLIMITS::ModelType, nullptr, nullptr, 0},
    {u"MinCurr", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MinCurr, nullptr, 0.0},
    {u"MaxCurr", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MaxCurr, nullptr, 200.0},
    {u"MinPow", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MinPow, nullptr, 0.0},
    {u"MaxPow", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MaxPow, nullptr, 1000.0},
    {u"MinCond", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MinCond, nullptr, 0.0001333},
    {u"MaxCond", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MaxCond, nullptr, 0.002424},
    {u"MinVolt", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MinVolt, nullptr, 0.0},
    {u"MaxVolt", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MaxVolt, nullptr, 150.0},
    {u"MinTimeSlice", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MinTimeSlice, nullptr, 0.0001},
    {u"MaxTimeSlice", EKind::kLimitDouble, nullptr, nullptr, nullptr, &INSTRLIMITS::MaxTimeSlice, nullptr, 0.1},
    {u"DrawStyle-ColourAxis", EKind::kDword, nullptr, &CAppOptions::ColourAxis, nullptr, nullptr, nullptr, 0},
    {u"DrawStyle-ColourBack", EKind::kDword, nullptr, &CAppOptions::ColourBack, nullptr, nullptr, nullptr, 0xFFFFFF},
    {u"Vendor", EKind::kString, &CAppOptions::Vendor, nullptr, nullptr, nullptr, u"", 0},
    {u"Model", EKind::kString, &CAppOptions::Model, nullptr, nullptr, nullptr, u"", 0},
    {u"SN", EKind::kString, &CAppOptions::SN, nullptr, nullptr, nullptr, u"", 0},
    {u"Version", EKind::kString, &CAppOptions::Version, nullptr, nullptr, nullptr, u"", 0},
    {u"ShowValidateMsg", EKind::kDword, nullptr, &CAppOptions::ShowValidateMsg, nullptr, nullptr, nullptr, 1},
}};

// Value limits per program mode: lower and upper limit fields.
struct MODELIMITS {
  std::u16string_view Mode;
  double INSTRLIMITS::*Min;
  double INSTRLIMITS::*Max;
};

// Both CC modes share the current limits and both CR modes the conductance limits, so a step of an
// NCR or FCR program is checked as a conductance, not as a resistance.
constexpr std::array<MODELIMITS, 6> kModeLimits{{
    {u"NCC", &INSTRLIMITS::MinCurr, &INSTRLIMITS::MaxCurr},
    {u"FCC", &INSTRLIMITS::MinCurr, &INSTRLIMITS::MaxCurr},
    {u"NCR", &INSTRLIMITS::MinCond, &INSTRLIMITS::MaxCond},
    {u"FCR", &INSTRLIMITS::MinCond, &INSTRLIMITS::MaxCond},
    {u"NCV", &INSTRLIMITS::MinVolt, &INSTRLIMITS::MaxVolt},
    {u"NCP", &INSTRLIMITS::MinPow, &INSTRLIMITS::MaxPow},
}};

// Ignores letter case and gives null for an unknown mode. The pointer leads into the constant
// table, so it stays valid and nobody frees it.
const MODELIMITS* FindMode(std::u16string_view mode) {
  for (const MODELIMITS& entry : kModeLimits)
    if (app::EqualsNoCase(entry.Mode, mode)) return &entry;
  return nullptr;
}

// Shared by Load and Save so that both reach the same key.
void OpenKey(app::CRegistry& registry) {
  registry.Open(kTrellanOptionsName, 0, HKEY_CURRENT_USER, app::kOptionsPrefix, 0);
}

}  // namespace

void CAppOptions::Load() {
  app::CRegistry registry;
  OpenKey(registry);
  // The row supplies both the place to fill and the default handed to the registry call.
  for (const OPTIONVALUE& value : kOptionValues) {
    switch (value.Kind) {
      case EKind::kString: registry.ReadString(value.Name, this->*value.Text, value.TextDefault); break;
      case EKind::kDword:
        registry.ReadDword(value.Name, this->*value.Dword, static_cast<DWORD>(value.NumberDefault));
        break;
      case EKind::kLimitDword:
        registry.ReadDword(value.Name, InstrLimits.*value.LimitDword,
                           static_cast<DWORD>(value.NumberDefault));
        break;
      case EKind::kLimitDouble:
        registry.ReadDouble(value.Name, InstrLimits.*value.LimitDouble, value.NumberDefault);
        break;
    }
  }
}

void CAppOptions::Save() {
  app::CRegistry registry;
  OpenKey(registry);
  for (const OPTIONVALUE& value : kOptionValues) {
    switch (value.Kind) {
      case EKind::kString: registry.WriteString(value.Name, this->*value.Text); break;
      case EKind::kDword: registry.WriteDword(value.Name, this->*value.Dword); break;
      case EKind::kLimitDword: registry.WriteDword(value.Name, InstrLimits.*value.LimitDword); break;
      case EKind::kLimitDouble: registry.WriteDouble(value.Name, InstrLimits.*value.LimitDouble); break;
    }
  }
}

// Narrows the stored double to float, the precision in which FirstStepOutside compares step
// values. An unknown mode gives NaN, which fails every ordered comparison, so callers must test
// for it with isnan; dividing it by a range divisor leaves it NaN.
float CAppOptions::GetMinValue(std::u16string_view mode) const {
  const MODELIMITS* entry = FindMode(mode);
  return entry ? static_cast<float>(InstrLimits.*entry->Min) : std::numeric_limits<float>::quiet_NaN();
}

float CAppOptions::GetMaxValue(std::u16string_view mode) const {
  const MODELIMITS* entry = FindMode(mode);
  return entry ? static_cast<float>(InstrLimits.*entry->Max) : std::numeric_limits<float>::quiet_NaN();
}

}  // namespace vek::trellan
