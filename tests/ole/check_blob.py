"""Checks the help object's compound file with independent readers: Debian's olefile in its
strictest mode and libgsf's gsf tool. Lists the class id, the four streams and their sizes,
and compares the packaged file with Help.hlp byte for byte.

usage: check_blob.py COMPOUND_FILE HELP_HLP [GSF]"""
import struct
import subprocess
import sys

import olefile

cfb_path, hlp_path = sys.argv[1], sys.argv[2]
gsf = sys.argv[3] if len(sys.argv) > 3 else "gsf"
hlp = open(hlp_path, "rb").read()
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


ole = olefile.OleFileIO(cfb_path, raise_defects=olefile.DEFECT_UNSURE)
check(ole.root.clsid == "0003000C-0000-0000-C000-000000000046", "root class id " + ole.root.clsid)
entries = sorted("/".join(e) for e in ole.listdir(streams=True, storages=True))
check(entries == sorted(["\x01Ole", "\x01CompObj", "\x02OlePres000", "\x01Ole10Native"]),
      "four streams in the root: %r" % entries)
sizes = {name: ole.get_size(name) for name in entries}
print("sizes: %r" % sizes)
check(sizes.get("\x01Ole") == 20, "\\1Ole is 20 bytes")
check(sizes.get("\x01CompObj") == 80, "\\1CompObj is 80 bytes")
pres = ole.openstream("\x02OlePres000").read()
check(len(pres) == 298 and struct.unpack_from("<I", pres, 36)[0] == len(pres) - 40,
      "\\2OlePres000 is 298 bytes: a 40-byte header and its metafile")
# The metafile: a nine-word header whose size, object count and largest record agree with
# the records, which run without a gap to the end-of-file record.
wmf = pres[40:]
kind, header_words, version, size_words, objects, max_record = struct.unpack_from("<HHHIHI", wmf)
records, at = [], 18
while at + 6 <= len(wmf):
    words, function = struct.unpack_from("<IH", wmf, at)
    if words < 3 or at + 2 * words > len(wmf):
        break
    records.append((function, wmf[at + 6:at + 2 * words]))
    at += 2 * words
    if function == 0:
        break
check(kind == 1 and header_words == 9 and version == 0x300 and size_words * 2 == len(wmf),
      "metafile header: memory metafile of %d words" % size_words)
check(at == len(wmf) and records and records[-1][0] == 0, "metafile records end with EOF at its end")
check(max_record == max(len(p) // 2 + 3 for _, p in records), "metafile's largest record")
fonts = [p[18:].split(b"\0")[0] for f, p in records if f == 0x02FB]
check(objects == len(fonts) and fonts[:1] == [b"Tahoma"], "metafile fonts %r" % fonts)
texts = [p[8:8 + struct.unpack_from("<H", p, 4)[0]] for f, p in records if f == 0x0A32]
check(texts == [b"Help.hlp"], "metafile text %r" % texts)
check(sizes.get("\x01Ole10Native") == 95 + len(hlp), "\\1Ole10Native is 95 bytes plus Help.hlp")
comp = ole.openstream("\x01CompObj").read()
check(comp[28:40] == struct.pack("<I", 8) + "Balíček".encode("cp1250") + b"\0", "user type Balíček")

native = ole.openstream("\x01Ole10Native").read()
(rest,) = struct.unpack_from("<I", native, 0)
check(rest == len(native) - 4, "package length field")
label_end = native.index(b"\0", 6)
check(native[6:label_end] == b"Help.hlp", "label Help.hlp")
src_end = native.index(b"\0", label_end + 1)
src = native[label_end + 1:src_end]
check(len(src) == 32 and src.endswith(b"\\HELP.HLP"), "32-character source path %r" % src)
pos = src_end + 1
check(struct.unpack_from("<I", native, pos)[0] == 0x00030000, "embedded file type")
(tlen,) = struct.unpack_from("<I", native, pos + 4)
check(native[pos + 8:pos + 8 + tlen] == src + b"\0", "temporary path equals the source path")
pos += 8 + tlen
(flen,) = struct.unpack_from("<I", native, pos)
check(native[pos + 4:pos + 4 + flen] == hlp, "olefile: packaged file equals Help.hlp byte for byte")
ole.close()

listing = subprocess.run([gsf, "list", cfb_path], capture_output=True, text=True, check=True)
print(listing.stdout, end="")
if listing.stderr:
    print("gsf list stderr: " + listing.stderr, end="")
listed = {}
for line in listing.stdout.splitlines()[1:]:
    fields = line.split(None, 2)
    if len(fields) == 3:
        listed[fields[2].lstrip("\x01\x02")] = (fields[0], int(fields[1]))  # gsf prints the control character
check(listed.get("Ole") == ("f", 20) and listed.get("CompObj") == ("f", 80)
      and listed.get("OlePres000") == ("f", len(pres))
      and listed.get("Ole10Native") == ("f", 95 + len(hlp)), "gsf list: four streams and sizes")
cat = subprocess.run([gsf, "cat", cfb_path, "\x01Ole10Native"], capture_output=True, check=True)
check(cat.stdout == native, "gsf cat: \\1Ole10Native equals olefile's")
check(cat.stdout[pos + 4:pos + 4 + flen] == hlp, "gsf: packaged file equals Help.hlp byte for byte")

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
