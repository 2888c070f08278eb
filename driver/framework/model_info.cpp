#include "framework/model_info.h"

#include <cmath>
#include <string>

#include "framework/reply_scan.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ratings of the fixed-table series, by model-number key.
struct RATING_ROW {
  LONG Key;
  double Current8T, Current8TK;
  double Power;  // 8T and 8TK alike
  double Conductance8T, Conductance8TK;
};
constexpr RATING_ROW kLegacyRatings[] = {
    {118, 30, 7.5, 150, 10, 0.625},
    {228, 60, 15, 300, 20, 1.25},
    {448, 120, 30, 600, 40, 2.5},
    {748, 200, 50, 1000, 66, 4.17},
};

// Load units in the slots of the frame.
struct UNIT_ROW {
  LONG Key;
  double Current, Power, Conductance, SlewRateMax;
};
constexpr UNIT_ROW kFrameUnits[] = {
    {60, 15, 75, 10, 1.2},
    {110, 30, 150, 20, 2.4},
};

constexpr double kVoltage8T = 120;
constexpr double kVoltage8TK = 500;
constexpr double kVoltageFrame = 150;
constexpr double kSoftStartMaxFrame = 0.3;
// The ratings reply reports maximum settings, 5 % above the ratings.
constexpr double kSettingMargin = 1.05;

const RATING_ROW* LegacyRow(LONG key) {
  for (const auto& r : kLegacyRatings)
    if (r.Key == key) return &r;
  return nullptr;
}
const UNIT_ROW* FrameRow(LONG key) {
  for (const auto& r : kFrameUnits)
    if (r.Key == key) return &r;
  return nullptr;
}

double Units(const MODEL_INFO& info) { return static_cast<double>(info.UnitCount); }

// Fields of the "SYST:FORM?" part: role, unit count, second count, current,
// power, voltage, conductance.
struct FORMATION {
  std::string Role;
  LONG UnitCount = 0;
  LONG SecondCount = 0;
  double Current = 0, Power = 0, Voltage = 0, Conductance = 0;
};

// Reads "%[^,],%ld,%ld,%lf,%lf,%lf,%lf"; returns the number of fields read.
int ScanFormation(CReplyScanner& s, FORMATION& f) {
  int n = 0;
  if (!s.Until(",", f.Role)) return n;
  ++n;
  if (!s.Literal(',') || !s.Long(f.UnitCount)) return n;
  ++n;
  if (!s.Literal(',') || !s.Long(f.SecondCount)) return n;
  ++n;
  for (double* v : {&f.Current, &f.Power, &f.Voltage, &f.Conductance}) {
    if (!s.Literal(',') || !s.Double(*v) || !std::isfinite(*v)) return n;
    ++n;
  }
  return n;
}

void Commit(MODEL_INFO& info, const FORMATION& f) {
  info.UnitCount = f.UnitCount;
  info.SecondCount = f.SecondCount;
  info.Current = f.Current / kSettingMargin;
  info.Power = f.Power / kSettingMargin;
  info.Voltage = f.Voltage;
  info.Conductance = f.Conductance / kSettingMargin;
}

}  // namespace

void InitModelInfo(MODEL_INFO& info) { info = MODEL_INFO(); }

void SetModelType(MODEL_INFO& info, LONG typeCode, LONG modelNumber) {
  info.TypeCode = typeCode;
  info.ModelNumber = modelNumber;
}

void SetUnitCount(MODEL_INFO& info, LONG units) { info.UnitCount = units; }
void AddUnit(MODEL_INFO& info) { ++info.UnitCount; }
LONG GetUnitCount(const MODEL_INFO& info) { return info.UnitCount; }

double GetVoltageRating(const MODEL_INFO& info) {
  switch (info.TypeCode) {
    case kModelType8T: return kVoltage8T;
    case kModelType8TK: return kVoltage8TK;
    case kModelType0Y: return kVoltageFrame;
    default: return info.Voltage;
  }
}

double GetCurrentRating(const MODEL_INFO& info) {
  double v;
  switch (info.TypeCode) {
    case kModelType8T:
    case kModelType8TK: {
      const RATING_ROW* r = LegacyRow(info.ModelNumber);
      v = !r ? 0 : (info.TypeCode == kModelType8T ? r->Current8T : r->Current8TK);
      break;
    }
    case kModelType0Y: {
      const UNIT_ROW* r = FrameRow(info.ModelNumber);
      v = r ? r->Current : 0;
      break;
    }
    default: v = info.Current;
  }
  return v * Units(info);
}

double GetPowerRating(const MODEL_INFO& info) {
  double v;
  switch (info.TypeCode) {
    case kModelType8T:
    case kModelType8TK: {
      const RATING_ROW* r = LegacyRow(info.ModelNumber);
      v = r ? r->Power : 0;
      break;
    }
    case kModelType0Y: {
      const UNIT_ROW* r = FrameRow(info.ModelNumber);
      v = r ? r->Power : 0;
      break;
    }
    default: v = info.Power;
  }
  return v * Units(info);
}

double GetConductanceRating(const MODEL_INFO& info) {
  double v;
  switch (info.TypeCode) {
    case kModelType8T:
    case kModelType8TK: {
      const RATING_ROW* r = LegacyRow(info.ModelNumber);
      v = !r ? 0 : (info.TypeCode == kModelType8T ? r->Conductance8T : r->Conductance8TK);
      break;
    }
    case kModelType0Y: {
      const UNIT_ROW* r = FrameRow(info.ModelNumber);
      v = r ? r->Conductance : 0;
      break;
    }
    default: v = info.Conductance;
  }
  return v * Units(info);
}

double GetSlewRateMin(const MODEL_INFO& info) {
  if (info.TypeCode == kModelType8T || info.TypeCode == kModelType8TK) return kNaN;
  return 0 * Units(info);
}

double GetSlewRateMax(const MODEL_INFO& info) {
  double v;
  switch (info.TypeCode) {
    case kModelType8T:
    case kModelType8TK: return kNaN;
    case kModelType0Y: {
      const UNIT_ROW* r = FrameRow(info.ModelNumber);
      v = r ? r->SlewRateMax : 0;
      break;
    }
    default: v = info.SlewRateMax;
  }
  return v * Units(info);
}

double GetRatingMin(const MODEL_INFO&) { return 0; }

double GetSoftStartMax(const MODEL_INFO& info) {
  switch (info.TypeCode) {
    case kModelType8T:
    case kModelType8TK: return kNaN;
    case kModelType0Y: return kSoftStartMaxFrame;
    default: return info.SoftStartMax;
  }
}

int ParseRatingsReply(MODEL_INFO& info, std::string_view reply) {
  switch (info.TypeCode) {
    case kModelTypeUnknown:
    case kModelType6T:
    case kModelType6TA:
    case kModelType6TL:
    case kModelType6TK: break;
    default: return 0;
  }
  // "%[^;];%lf;%lf;" then the formation fields; all are read before any is kept.
  CReplyScanner s(reply);
  std::string range;
  double slewMax = 0, softStartMax = 0;
  int n = 0;
  if (!s.Until(";", range)) return n;
  ++n;
  if (!s.Literal(';') || !s.Double(slewMax) || !std::isfinite(slewMax)) return n;
  ++n;
  if (!s.Literal(';') || !s.Double(softStartMax) || !std::isfinite(softStartMax)) return n;
  ++n;
  if (!s.Literal(';')) return n;
  FORMATION f;
  n += ScanFormation(s, f);
  if (n < 10) return n;

  Commit(info, f);
  if (range.find("LOW") != std::string::npos)
    slewMax *= 100;
  else if (range.find("MED") != std::string::npos)
    slewMax *= 10;
  info.SlewRateMax = slewMax;
  info.SoftStartMax = softStartMax;
  return n;
}

void InitSimulatedModel(MODEL_INFO& info) {
  SetModelType(info, kModelType6TA, 506);
  // The simulated instrument reports no slew-rate or soft-start limits.
  info.SlewRateMax = kNaN;
  info.SoftStartMax = kNaN;
  CReplyScanner s("MAST,1,0,138.60,693.00,150,92.4000\n");
  FORMATION f;
  if (ScanFormation(s, f) == 7) Commit(info, f);
}
