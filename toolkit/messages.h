// Message boxes. Every box of the program goes through Show(), the one seam that tests
// replace with a recorder (SetHook) instead of clicking real boxes.
#pragma once

#include <functional>

#include "toolkit/ansi.h"

class QWidget;

namespace msgbox {

enum class Icon { None, Information, Warning, Stop };

struct Box {
  QWidget* owner = nullptr;  // null: centred on the screen, modal to the whole application
  AnsiString caption;
  AnsiString text;
  Icon icon = Icon::None;
};

// Shows a modal box with one "OK" button and returns when the user has closed it.
void Show(const Box& box);

// A hook that takes the place of every real box while it is set; null restores them.
using Hook = std::function<void(const Box&)>;
void SetHook(Hook hook);

}  // namespace msgbox
