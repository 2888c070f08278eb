#include "appcommon/StepData.h"

#include <array>
#include <charconv>
#include <cmath>
#include <new>

namespace vek::app {
namespace {

// Freed step records of this thread, linked through their first bytes. The
// list itself is plain thread data (usable at any time); the keeper below
// gives the records back to the heap when the thread ends, after which
// records go straight to the heap.
struct FREESTEP {
  FREESTEP* Next;
};
static_assert(sizeof(STEPDATA) >= sizeof(FREESTEP));

// Under the address sanitizer every record goes back to the heap, so a use
// after its deletion is still caught. GCC names the sanitizer with a macro,
// clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define VEK_STEP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_STEP_ASAN 1
#endif
#endif
#if defined(VEK_STEP_ASAN)
constexpr bool kKeepFreed = false;
#else
constexpr bool kKeepFreed = true;
#endif
constexpr unsigned kMaxFreeSteps = 4096;

enum class EListState : unsigned char { kUnused, kLive, kEnded };

thread_local FREESTEP* tFreeSteps = nullptr;
thread_local unsigned tFreeCount = 0;
thread_local EListState tListState = EListState::kUnused;

struct CStepListKeeper {
  void Arm() {}
  ~CStepListKeeper() {
    tListState = EListState::kEnded;
    while (tFreeSteps) {
      FREESTEP* record = tFreeSteps;
      tFreeSteps = record->Next;
      ::operator delete(static_cast<void*>(record), sizeof(STEPDATA));
    }
    tFreeCount = 0;
  }
};

thread_local CStepListKeeper tKeeper;

}  // namespace

void* STEPDATA::operator new(std::size_t size) {
  if (size == sizeof(STEPDATA) && tFreeSteps) {
    FREESTEP* record = tFreeSteps;
    tFreeSteps = record->Next;
    --tFreeCount;
    return record;
  }
  return ::operator new(size);
}

void STEPDATA::operator delete(void* record, std::size_t size) noexcept {
  if (!record) return;
  if (kKeepFreed && size == sizeof(STEPDATA) && tFreeCount < kMaxFreeSteps && tListState != EListState::kEnded) {
    if (tListState == EListState::kUnused) {
      tKeeper.Arm();  // constructs the keeper, so the list is emptied at thread end
      tListState = EListState::kLive;
    }
    tFreeSteps = ::new (record) FREESTEP{tFreeSteps};
    ++tFreeCount;
    return;
  }
  ::operator delete(record, size);
}

double DecimalOf(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  std::array<char, 32> text;
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  double decimal = static_cast<double>(value);
  std::from_chars(text.data(), written.ptr, decimal);
  return decimal;
}

double TimeToSeconds(std::uint16_t hours, std::uint16_t minutes, float seconds) {
  // Whole seconds are exact in a double; only the fraction needs its decimal.
  return static_cast<double>(hours * 3600u + minutes * 60u) + DecimalOf(seconds);
}

STEPTIME SecondsToTime(double seconds) {
  STEPTIME time;
  if (!(seconds > 0.0)) return time;  // NaN, zero and negative
  constexpr double kLimit = (static_cast<double>(kMaxStepHours) + 1.0) * 3600.0;
  if (seconds >= kLimit) {
    time.Hours = kMaxStepHours;
    time.Minutes = 59;
    time.Seconds = 59.999f;
    return time;
  }
  const auto whole = static_cast<std::uint32_t>(seconds);
  time.Hours = static_cast<std::uint16_t>(whole / 3600u);
  time.Minutes = static_cast<std::uint16_t>((whole % 3600u) / 60u);
  // Exact in a double: only the fraction is rounded, once, to a float.
  time.Seconds = static_cast<float>(seconds - static_cast<double>(whole - whole % 60u));
  return time;
}

}  // namespace vek::app
