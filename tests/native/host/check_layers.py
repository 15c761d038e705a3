#!/usr/bin/env python3
"""The host's layers, checked from its includes: machine/, debugger/, app/ and
checker/ include only their own layer and those below it, none includes a Windows
header, and no source stands at the top of host/."""
import pathlib
import re
import sys

LAYERS = ["machine", "debugger", "app", "checker", "win32"]  # lowest first
WINDOWS_HEADERS = {"windows.h", "commctrl.h", "commdlg.h", "shellapi.h", "winuser.h", "winbase.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.MULTILINE)


def problems(host: pathlib.Path):
    for path in sorted(host.iterdir()):
        if path.is_file() and path.suffix in {".h", ".cpp", ".rc"}:
            yield f"{path.name}: a source at the top of host/, outside every layer"
    for rank, layer in enumerate(LAYERS):
        for path in sorted((host / layer).rglob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            name = path.relative_to(host)
            for included in INCLUDE.findall(path.read_text()):
                first = included.split("/")[0]
                if first in LAYERS and LAYERS.index(first) > rank:
                    yield f"{name}: includes {included}, a layer above {layer}/"
                if layer != "win32" and included.lower() in WINDOWS_HEADERS:
                    yield f"{name}: includes <{included}> outside win32/"


def main() -> int:
    host = pathlib.Path(sys.argv[1])
    found = list(problems(host))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
