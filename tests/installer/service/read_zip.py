#!/usr/bin/env python3
"""Reads a zip file with Python's zipfile and unzip, for the support bundle's tests.

read_zip.py ZIP OUT.json writes (through a temporary file, so a reader never sees half of it):
  badCrc   the first entry whose CRC-32 does not match (zipfile's testzip), or null
  unzip    the exit status of `unzip -tqq ZIP` (0: every entry tests right)
  utf8     whether every entry has the UTF-8 names flag
  entries  name -> content (UTF-8; undecodable bytes replaced)
  methods  name -> compression method (0 stored, 8 deflated)
  times    name -> [year, month, day, hour, minute, second]
"""
import json
import os
import subprocess
import sys
import zipfile

archive, out = sys.argv[1], sys.argv[2]
result = {}
try:
    with zipfile.ZipFile(archive) as z:
        infos = z.infolist()
        result["badCrc"] = z.testzip()
        result["utf8"] = all(info.flag_bits & 0x800 for info in infos)
        result["entries"] = {info.filename: z.read(info).decode("utf-8", "replace") for info in infos}
        result["methods"] = {info.filename: info.compress_type for info in infos}
        result["times"] = {info.filename: list(info.date_time) for info in infos}
    result["unzip"] = subprocess.run(["unzip", "-tqq", archive], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL).returncode
except Exception as error:  # the test reports it
    result["failure"] = repr(error)
with open(out + ".tmp", "w", encoding="utf-8") as f:
    json.dump(result, f, ensure_ascii=False)
os.replace(out + ".tmp", out)
