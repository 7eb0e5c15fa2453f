// The Motif hints of a fixed frame, set through the X connection: see frame.h.
#include "toolkit/frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>

namespace frame {
namespace {

// The _MOTIF_WM_HINTS property: five 32-bit fields, of which the window manager reads three.
struct MotifHints {
  uint32_t flags, functions, decorations;
  int32_t inputMode;
  uint32_t status;
};
constexpr uint32_t kHintFunctions = 1u << 0;
constexpr uint32_t kHintDecorations = 1u << 1;
constexpr uint32_t kFuncMove = 1u << 2;
constexpr uint32_t kFuncMinimize = 1u << 3;
constexpr uint32_t kFuncClose = 1u << 5;
constexpr uint32_t kDecorBorder = 1u << 1;
constexpr uint32_t kDecorTitle = 1u << 3;
constexpr uint32_t kDecorMenu = 1u << 4;
constexpr uint32_t kDecorMinimize = 1u << 5;

}  // namespace

void Fix(QWidget* window, Kind kind) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !window->testAttribute(Qt::WA_WState_Created)) return;
  xcb_connection_t* connection = x11->connection();
  if (!connection) return;
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  MotifHints hints{kHintFunctions | kHintDecorations, kFuncMove, kDecorBorder | kDecorTitle, 0, 0};
  if (kind == Kind::Single) {
    hints.functions |= kFuncMinimize | kFuncClose;
    hints.decorations |= kDecorMenu | kDecorMinimize;
  }
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      atom->atom, atom->atom, 32, 5, &hints);
  xcb_flush(connection);
  std::free(atom);
}

}  // namespace frame
