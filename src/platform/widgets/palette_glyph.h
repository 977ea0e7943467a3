#pragma once

#include <QIcon>

// Simple shapes drawn in the palette's button-text colour when they are
// painted, so that they read on light and dark palettes alike and follow a
// change of palette (the style's own media pictures are black).
enum class Glyph { Play, Stop };
QIcon PaletteGlyphIcon(Glyph glyph);
