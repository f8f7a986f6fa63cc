#!/usr/bin/env python3
"""Writes data/ReleaseNotes.pdf from data/ReleaseNotes.txt: one page of Helvetica text, the first
line as the title. Plain PDF 1.4 written by hand, so the build needs no document tools."""
import sys
from pathlib import Path

here = Path(__file__).resolve().parent.parent
src = here / "ReleaseNotes.txt"
dst = here / "ReleaseNotes.pdf"
if len(sys.argv) > 1:
    dst = Path(sys.argv[1])

lines = src.read_text(encoding="ascii").splitlines()


def esc(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


ops = ["BT", "/F2 16 Tf", "56 790 Td", "(%s) Tj" % esc(lines[0]), "/F1 10 Tf", "0 -26 Td"]
body = lines[1:]
for i, line in enumerate(body):
    # A heading is a line of its own that a list follows.
    heading = line and not line.startswith(("-", " ")) and i + 1 < len(body) and body[i + 1].startswith("-")
    ops.append("/F2 11 Tf (%s) Tj /F1 10 Tf" % esc(line) if heading else "(%s) Tj" % esc(line))
    ops.append("0 -14 Td")
ops.append("ET")
stream = "\n".join(ops).encode("ascii")

objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
    b"/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
    b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
    b"<< /Title (Quorvel release notes) >>",
]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
out += b"trailer\n<< /Size %d /Root 1 0 R /Info 7 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
dst.write_bytes(bytes(out))
