// The message-box recorder: see boxes.h.
#include "tests/support/boxes.h"

BoxRecorder::BoxRecorder(std::function<void(const msgbox::Box&)> onBox) {
  msgbox::SetHook([this, onBox](const msgbox::Box& box) {
    boxes_.push_back(box);
    if (onBox) onBox(box);
  });
}

BoxRecorder::~BoxRecorder() { msgbox::SetHook(nullptr); }

std::vector<std::string> BoxRecorder::texts() const {
  std::vector<std::string> out;
  for (const auto& b : boxes_) out.push_back(ansi::Decode(b.text).toStdString());
  return out;
}
