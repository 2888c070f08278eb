#pragma once
// Which of the five cells each of the ten frames lights (bit i: cell i from
// the left): the bar fills from the left, then empties from the left.
#include <array>
#include <cstdint>

namespace vek::glimra {

inline constexpr int kCellCount = 5;
inline constexpr std::array<std::uint8_t, 10> kFrameLitCells = {
    0b00000, 0b00001, 0b00011, 0b00111, 0b01111,
    0b11111, 0b11110, 0b11100, 0b11000, 0b10000,
};
inline constexpr int kFrameCount = static_cast<int>(kFrameLitCells.size());
inline constexpr int kFrameWidth = 101;
inline constexpr int kFrameHeight = 11;

inline constexpr bool CellLit(int frame, int cell) { return (kFrameLitCells[frame] >> cell) & 1; }

}  // namespace vek::glimra
