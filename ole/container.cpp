// OLE container widget.
#include "ole/container.h"

#include <cstdio>

#include "base/exceptions.h"
#include "ole/bdoc.h"
#include "ole/cfb.h"

TOleContainer::TOleContainer(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setVisible(false);
}

AnsiString TOleContainer::ErrorText(uint32_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "OLE error %.8x", code);
  return buf;
}

void TOleContainer::LoadFromData(const std::vector<uint8_t>& data) {
  DestroyObject();
  ole::Bdoc value;
  try {
    value = ole::ReadBdoc(data);
  } catch (const ole::SignatureError&) {
    throw EOleError("Invalid stream format");
  } catch (const ole::FormatError&) {
    throw EReadError("Stream read error");
  }
  ole::Package package;
  try {
    const ole::cfb::File storage(value.storage);
    try {
      package = ole::LoadPackage(storage);
    } catch (const ole::FormatError& e) {
      throw EOleSysError(AnsiString("Invalid OLE package: ") + e.what());
    }
  } catch (const ole::FormatError& e) {
    throw EOleSysError(AnsiString("Invalid compound file: ") + e.what());
  }
  package_ = std::move(package);
  aspect_ = value.aspect;
  loaded_ = true;
}

void TOleContainer::DestroyObject() {
  loaded_ = false;
  aspect_ = 0;
  package_ = {};
}

void TOleContainer::DoVerb(int verb) {
  if (!loaded_) throw EOleError("Operation not allowed on an empty OLE container");
  if (verb != 0) throw EOleSysError(ErrorText(kInvalidVerb));
  if (!handler_) throw EOleSysError(ErrorText(kNoServer));
  handler_(package_);
}
