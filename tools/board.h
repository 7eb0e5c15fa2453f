// The picture of the help's contents topic: a circuit board with a USB socket, drawn here
// so that the repository holds no image file.
#pragma once

#include "help/document.h"

namespace helpsrc {

// A drawing of `width` x `height` pixels, 24 bits a pixel; the same pixels on every build.
winhelp::Picture DrawCircuitBoard(int width, int height);

}  // namespace helpsrc
