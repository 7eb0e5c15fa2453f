// The root class of the program's own non-window objects, as the class library has it.
#pragma once

class TObject {
 public:
  virtual ~TObject() = default;
};
