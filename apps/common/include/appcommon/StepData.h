#pragma once
// One step of a sequence program and the conversions of its time: the
// editor's documents hold them, and the setup-memory tool's link sends them.
#include <cstddef>
#include <cstdint>

namespace vek::app {

struct STEPDATA {
  float Value = 0.0f;  // in the unit of the program's mode (A, S, V, W)
  std::uint16_t Hours = 0;
  std::uint16_t Minutes = 0;
  float Seconds = 0.0f;  // with fraction
  int Ramp = 0;          // flags: non-zero is set
  int Input = 1;         // load input on during the step
  int Trig = 0;
  int Pause = 0;

  // Documents hold and replace steps by the thousand: freed records are kept
  // for the thread's next ones instead of going back to the heap each time.
  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;
};

struct STEPTIME {
  std::uint16_t Hours = 0;
  std::uint16_t Minutes = 0;
  float Seconds = 0.0f;
};

// Longest step time: the hours field is 16 bits.
inline constexpr std::uint16_t kMaxStepHours = 0xFFFF;

// The decimal a float stands for: the shortest text that reads back as it,
// as a double (0.1f gives 0.1, not 0.100000001490116). Not finite: as is.
double DecimalOf(float value);

// hours x 3600 + minutes x 60 + seconds, the seconds taken as the decimal
// they stand for: exact to the millisecond over every time a step holds.
double TimeToSeconds(std::uint16_t hours, std::uint16_t minutes, float seconds);

// Whole seconds split into hours and minutes; the fraction stays with the
// seconds, split off exactly (a long time keeps its milliseconds). NaN and
// negative times give 0:0:0; a time beyond 65535 hours gives the longest
// time, 65535:59:59.999.
STEPTIME SecondsToTime(double seconds);

}  // namespace vek::app
