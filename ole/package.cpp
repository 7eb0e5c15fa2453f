// OLE package object.
#include "ole/package.h"

#include "ole/objects.h"
#include "ole/package_format.h"

namespace ole {

using namespace package;  // the streams and the fields of "\1Ole10Native"

Bytes MakeOle10Native(const Package& p) {
  Bytes b;
  Writer w(b);
  w.U32(0);  // patched below
  w.U16(kPackageFlag);
  w.CString(p.label);
  w.CString(p.sourcePath);
  w.U32(kEmbeddedFile);
  w.U32(static_cast<uint32_t>(p.tempPath.size() + 1));
  w.CString(p.tempPath);
  w.U32(static_cast<uint32_t>(p.file.size()));
  w.Append(p.file);
  w.U16(0);
  Put32(b, 0, static_cast<uint32_t>(b.size() - 4));
  return b;
}

Package ParseOle10Native(ByteView stream) {
  Reader outer(stream, "\\1Ole10Native stream");
  const uint32_t size = outer.U32();
  Reader r(outer.Take(size), "package");
  Package p;
  r.U16();
  p.label = r.CString(kMaxPath);
  p.sourcePath = r.CString(kMaxPath);
  if (r.U32() != kEmbeddedFile) r.Fail("not an embedded file");
  const uint32_t tempLength = r.U32();
  if (tempLength > kMaxPath) r.Fail("temporary path too long");
  p.tempPath = r.Terminated(tempLength);
  const uint32_t fileSize = r.U32();
  ByteView file = r.Take(fileSize);
  p.file.assign(file.begin(), file.end());
  return p;
}

Bytes MakePackageStorage(const Package& p, const std::string& userType, const std::string& face) {
  cfb::Builder b;
  b.SetRootClsid(PackageClsid());
  Presentation pres;
  pres.data = MakeLabelMetafile(p.label, face, pres.width, pres.height);
  b.AddStream(kOleStream, MakeOleStream());
  b.AddStream(kCompObjStream, MakeCompObj({PackageClsid(), userType, "Package", "Package"}));
  b.AddStream(kPresentationStream, MakePresentation(pres));
  b.AddStream(kNativeStream, MakeOle10Native(p));
  return b.Build();
}

Package LoadPackage(const cfb::File& storage) {
  if (!(storage.RootClsid() == PackageClsid()))
    throw FormatError("storage root carries class " + storage.RootClsid().ToString() +
                      ", not the package class");
  if (storage.HasStream(kOleStream)) CheckOleStream(storage.ReadStream(kOleStream));
  if (storage.HasStream(kCompObjStream)) {
    const CompObj c = ParseCompObj(storage.ReadStream(kCompObjStream));
    if (!(c.clsid == PackageClsid())) throw FormatError("\\1CompObj names another class");
  }
  if (!storage.HasStream(kNativeStream)) throw FormatError("package without \\1Ole10Native");
  return ParseOle10Native(storage.ReadStream(kNativeStream));
}

}  // namespace ole
