// The OLE container widget of the window layouts: it holds one embedded package object,
// loaded from the layout's value, is never shown and never takes the focus, and hands its
// packaged file to a handler when the object's primary verb is carried out.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "ole/package.h"
#include "toolkit/ansi.h"

class TOleContainer : public QWidget {
  Q_OBJECT

 public:
  using VerbHandler = std::function<void(const ole::Package&)>;

  // Hidden and without focus from the start.
  explicit TOleContainer(QWidget* parent = nullptr);

  // Replaces the object with the one of a layout value ("BDOC" header and compound file).
  // Any signature but "BDOC": EOleError "Invalid stream format"; a value shorter than its
  // header or its length: EReadError "Stream read error"; a bad compound file or package:
  // EOleSysError saying what is wrong. On failure the container is left empty.
  void LoadFromData(const std::vector<uint8_t>& data);

  bool HasObject() const { return loaded_; }
  // The packaged file; the container must hold an object.
  const ole::Package& Object() const { return package_; }
  const AnsiString& ObjectLabel() const { return package_.label; }
  const std::vector<uint8_t>& ObjectFile() const { return package_.file; }
  uint32_t DrawAspect() const { return aspect_; }

  // Carries out a verb of the object. Empty container: EOleError "Operation not allowed on
  // an empty OLE container". Verb 0 (the primary verb) hands the packaged file to the verb
  // handler; with no handler set it fails as a package without a server does, and any other
  // verb as an unknown verb: EOleSysError "OLE error %.8x" with the code.
  void DoVerb(int verb);

  // The handler of the primary verb (the help viewer); an empty one removes it.
  void SetVerbHandler(VerbHandler handler) { handler_ = std::move(handler); }

  // Releases the object.
  void DestroyObject();

  // CO_E_APPNOTFOUND and OLEOBJ_E_INVALIDVERB, the codes DoVerb reports.
  static constexpr uint32_t kNoServer = 0x800401F5;
  static constexpr uint32_t kInvalidVerb = 0x80040181;
  // "OLE error %.8x" filled in with the code.
  static AnsiString ErrorText(uint32_t code);

 private:
  bool loaded_ = false;
  uint32_t aspect_ = 0;
  ole::Package package_;
  VerbHandler handler_;
};
