// Records the message boxes that the code under test shows, instead of showing them.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/messages.h"

class BoxRecorder {
 public:
  // `onBox` runs while the box would be open, so a test can look at the state of the
  // program at that moment.
  explicit BoxRecorder(std::function<void(const msgbox::Box&)> onBox = {});
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;

  const std::vector<msgbox::Box>& boxes() const { return boxes_; }
  // The texts shown, as UTF-8, in order.
  std::vector<std::string> texts() const;
  void clear() { boxes_.clear(); }

 private:
  std::vector<msgbox::Box> boxes_;
};
