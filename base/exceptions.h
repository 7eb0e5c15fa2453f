// The exception classes that the windows throw and catch by name. Messages are 8-bit
// windows-1250 text, as every text of the program.
#pragma once

#include <exception>

#include "base/ansi.h"

// Root of the family that the application object shows (TApplication::ShowException).
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : message_(std::move(message)) {}
  const AnsiString& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AnsiString message_;
};

#define OBD_EXCEPTION(Name, Base)            \
  class Name : public Base {                 \
   public:                                   \
    using Base::Base;                        \
  }

OBD_EXCEPTION(EStreamError, Exception);
OBD_EXCEPTION(EFOpenError, EStreamError);    // a file that cannot be opened
OBD_EXCEPTION(EFCreateError, EStreamError);  // a file that cannot be created
OBD_EXCEPTION(EReadError, EStreamError);
OBD_EXCEPTION(EWriteError, EStreamError);    // fewer bytes written than asked
OBD_EXCEPTION(EInvalidOperation, Exception);
OBD_EXCEPTION(EStringListError, Exception);
OBD_EXCEPTION(EOutOfMemory, Exception);
OBD_EXCEPTION(EOutOfResources, EOutOfMemory);
OBD_EXCEPTION(EIniFileException, Exception);
OBD_EXCEPTION(EOleError, Exception);
OBD_EXCEPTION(EOleSysError, EOleError);

#undef OBD_EXCEPTION
