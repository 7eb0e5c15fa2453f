// OLE package object.
#include "ole/package.h"

#include "ole/objects.h"

namespace ole {
namespace {

constexpr uint16_t kPackageFlag = 2;
constexpr uint32_t kEmbeddedFile = 0x00030000;
constexpr size_t kMaxPath = 260;  // longest label or path, its NUL included

}  // namespace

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
  b.AddStream(u"\x01Ole", MakeOleStream());
  b.AddStream(
      u"\x01"
      u"CompObj",
      MakeCompObj({PackageClsid(), userType, "Package", "Package"}));
  b.AddStream(u"\x02OlePres000", MakePresentation(pres));
  b.AddStream(u"\x01Ole10Native", MakeOle10Native(p));
  return b.Build();
}

Package LoadPackage(const cfb::File& storage) {
  if (!(storage.RootClsid() == PackageClsid()))
    throw FormatError("storage root carries class " + storage.RootClsid().ToString() +
                      ", not the package class");
  if (storage.HasStream(u"\x01Ole")) CheckOleStream(storage.ReadStream(u"\x01Ole"));
  if (storage.HasStream(u"\x01"
                        u"CompObj")) {
    const CompObj c =
        ParseCompObj(storage.ReadStream(u"\x01"
                                        u"CompObj"));
    if (!(c.clsid == PackageClsid())) throw FormatError("\\1CompObj names another class");
  }
  if (!storage.HasStream(u"\x01Ole10Native")) throw FormatError("package without \\1Ole10Native");
  return ParseOle10Native(storage.ReadStream(u"\x01Ole10Native"));
}

}  // namespace ole
