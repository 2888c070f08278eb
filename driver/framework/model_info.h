#pragma once
// The model record: type code, model number, unit count and ratings of the
// instrument (the root keeps one, every channel a copy). NaN means not known.
#include <limits>
#include <string_view>

#include "framework/model_traits.h"
#include "sys/wintypes.h"

struct MODEL_INFO {
  LONG TypeCode = 0;
  LONG ModelNumber = 0;
  LONG FirstCount = 1;
  LONG UnitCount = 1;
  LONG SecondCount = 0;
  double Current = std::numeric_limits<double>::quiet_NaN();
  double Power = std::numeric_limits<double>::quiet_NaN();
  double Voltage = std::numeric_limits<double>::quiet_NaN();
  double Conductance = std::numeric_limits<double>::quiet_NaN();
  double SlewRateMax = std::numeric_limits<double>::quiet_NaN();
  double SoftStartMax = std::numeric_limits<double>::quiet_NaN();
};

void InitModelInfo(MODEL_INFO& info);
void SetModelType(MODEL_INFO& info, LONG typeCode, LONG modelNumber);
void SetUnitCount(MODEL_INFO& info, LONG units);
void AddUnit(MODEL_INFO& info);
LONG GetUnitCount(const MODEL_INFO& info);

double GetVoltageRating(const MODEL_INFO& info);
double GetCurrentRating(const MODEL_INFO& info);
double GetPowerRating(const MODEL_INFO& info);
double GetConductanceRating(const MODEL_INFO& info);
double GetSlewRateMin(const MODEL_INFO& info);
double GetSlewRateMax(const MODEL_INFO& info);
double GetRatingMin(const MODEL_INFO& info);
double GetSoftStartMax(const MODEL_INFO& info);

// The reply to ":CURR:RANG?;:CURR:SLEW? MAX;:FUNC:SST? MAX;:SYST:FORM?".
// Returns how many of its ten fields were read; the record takes the values
// only when all ten were read (a partial reply changes nothing). Types other
// than 0, 32, 33, 35 and 36 are not read (0).
int ParseRatingsReply(MODEL_INFO& info, std::string_view reply);

// The simulated instrument: a 6TA model 506 rated 132 A, 660 W, 150 V, 88 S.
void InitSimulatedModel(MODEL_INFO& info);
