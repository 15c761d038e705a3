#!/usr/bin/env python3
"""Copies a Windows library, its COFF header's machine field set to another
machine's, as a library built for that machine would have it."""
import struct
import sys

source, target, machine = sys.argv[1], sys.argv[2], int(sys.argv[3], 0)
data = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<H", data, pe + 4, machine)
open(target, "wb").write(data)
