// The frame of a top-level window as the window manager is told about it (X11 Motif hints).
// Qt offers resizing there even for a window of fixed size.
#pragma once

class QWidget;

namespace frame {

enum class Kind {
  Single,  // a fixed frame with the system menu, a minimise and a close button
  Dialog,  // a fixed dialog frame without title-bar buttons
};

// Tells the window manager that `window`'s frame is fixed: it may be moved, and a Single one
// also minimised and closed; never resized or maximised. Call once the native window exists
// and before it is mapped. Does nothing on a platform other than X11.
void Fix(QWidget* window, Kind kind);

}  // namespace frame
