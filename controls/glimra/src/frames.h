#pragma once
// The ten frames, drawn once: a sunken strip of five cells, lit green or
// unlit light grey as kFrameLitCells says.
#include <QColor>
#include <QImage>
#include <QRect>

#include "frame_table.h"

namespace vek::glimra {

inline const QColor kLitColour{0, 200, 0};
inline const QColor kUnlitColour{192, 192, 192};

// Where cell i lies inside a frame.
QRect CellRect(int cell);
QImage DrawFrame(int frame);

}  // namespace vek::glimra
