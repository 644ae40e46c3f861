#pragma once

// Colour numbers with a meaning of their own, for every reading of a drawing.
constexpr int kDxfColourByLayer = 256;  // "by layer", and the colour of an entity without group 62
constexpr int kDxfColourByBlock = 0;    // "by block"
