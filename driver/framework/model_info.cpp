#include "framework/model_info.h"

#include <cmath>
#include <string>

#include "text/reply_scanner.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The series whose ratings come from tables rather than from the instrument.
struct SERIES {
  LONG TypeCode;
  double Voltage;       // of the whole series
  double SoftStartMax;  // NaN: none
  bool HasSlewRate;
};
constexpr SERIES kTableSeries[] = {
    {kModelType8T, 120, kNaN, false},
    {kModelType8TK, 500, kNaN, false},
    {kModelType0Y, 150, 0.3, true},
};

// Ratings per unit of the table series, by model number.
struct RATING_ROW {
  LONG TypeCode;
  LONG ModelNumber;
  double Current, Power, Conductance, SlewRateMax;
};
constexpr RATING_ROW kRatings[] = {
    {kModelType8T, 118, 30, 150, 10, kNaN},
    {kModelType8T, 228, 60, 300, 20, kNaN},
    {kModelType8T, 448, 120, 600, 40, kNaN},
    {kModelType8T, 748, 200, 1000, 66, kNaN},
    {kModelType8TK, 118, 7.5, 150, 0.625, kNaN},
    {kModelType8TK, 228, 15, 300, 1.25, kNaN},
    {kModelType8TK, 448, 30, 600, 2.5, kNaN},
    {kModelType8TK, 748, 50, 1000, 4.17, kNaN},
    // Load units in the slots of the frame.
    {kModelType0Y, 60, 15, 75, 10, 1.2},
    {kModelType0Y, 110, 30, 150, 20, 2.4},
};

// The ratings reply reports maximum settings, 5 % above the ratings.
constexpr double kSettingMargin = 1.05;

const SERIES* SeriesOf(LONG typeCode) {
  for (const auto& s : kTableSeries)
    if (s.TypeCode == typeCode) return &s;
  return nullptr;
}
const RATING_ROW* RowOf(const MODEL_INFO& info) {
  for (const auto& r : kRatings)
    if (r.TypeCode == info.TypeCode && r.ModelNumber == info.ModelNumber) return &r;
  return nullptr;
}

double Units(const MODEL_INFO& info) { return static_cast<double>(info.UnitCount); }

// A rating of all units: a table series takes its row (0 for a model number
// it does not list), any other model what the instrument reported.
double Rating(const MODEL_INFO& info, double RATING_ROW::*field, double reported) {
  double perUnit = reported;
  if (SeriesOf(info.TypeCode)) {
    const RATING_ROW* row = RowOf(info);
    perUnit = row ? row->*field : 0;
  }
  return perUnit * Units(info);
}

// Fields of the "SYST:FORM?" part: role, unit count, second count, current,
// power, voltage, conductance.
struct FORMATION {
  std::string Role;
  LONG UnitCount = 0;
  LONG SecondCount = 0;
  double Current = 0, Power = 0, Voltage = 0, Conductance = 0;
};

// Reads "%[^,],%ld,%ld,%lf,%lf,%lf,%lf"; returns the number of fields read.
int ScanFormation(vek::text::CReplyScanner& s, FORMATION& f) {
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
  const SERIES* series = SeriesOf(info.TypeCode);
  return series ? series->Voltage : info.Voltage;
}

double GetCurrentRating(const MODEL_INFO& info) { return Rating(info, &RATING_ROW::Current, info.Current); }
double GetPowerRating(const MODEL_INFO& info) { return Rating(info, &RATING_ROW::Power, info.Power); }
double GetConductanceRating(const MODEL_INFO& info) {
  return Rating(info, &RATING_ROW::Conductance, info.Conductance);
}

double GetSlewRateMin(const MODEL_INFO& info) {
  const SERIES* series = SeriesOf(info.TypeCode);
  if (series && !series->HasSlewRate) return kNaN;
  return 0 * Units(info);
}

double GetSlewRateMax(const MODEL_INFO& info) {
  const SERIES* series = SeriesOf(info.TypeCode);
  if (series && !series->HasSlewRate) return kNaN;
  return Rating(info, &RATING_ROW::SlewRateMax, info.SlewRateMax);
}

double GetRatingMin(const MODEL_INFO&) { return 0; }

double GetSoftStartMax(const MODEL_INFO& info) {
  const SERIES* series = SeriesOf(info.TypeCode);
  return series ? series->SoftStartMax : info.SoftStartMax;
}

int ParseRatingsReply(MODEL_INFO& info, std::string_view reply) {
  if (!IsSingleChannelScpiModel(info.TypeCode)) return 0;
  // "%[^;];%lf;%lf;" then the formation fields; all are read before any is kept.
  vek::text::CReplyScanner s(reply);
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
  vek::text::CReplyScanner s("MAST,1,0,138.60,693.00,150,92.4000\n");
  FORMATION f;
  if (ScanFormation(s, f) == 7) Commit(info, f);
}
