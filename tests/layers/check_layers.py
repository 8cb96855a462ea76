#!/usr/bin/env python3
"""Every folder of src/ sits in a layer: each includes only the layers below it.

A folder that includes one at its own level or above would tie two layers
into one; this check names every such include. On top sit the three faces
(D-Bus, COM, HTTP), on one automation object, on the core. A face uses the
windows (the UI folders) only from its main.cpp, where the program is put
together: everything else reaches them through the automation object's
seams. Usage: check_layers.py SRC_DIR
"""
import pathlib
import re
import sys

# Lower numbers sit lower. Folders of one level may not include each other.
LAYERS = {
    # The core: transport, engine, command set (standard library and POSIX or
    # Win32; logo/qt, the Qt side of the picture-file seam, is built apart).
    "foundation": 0,
    "uErrLog": 1,
    "logo": 1,
    "DStrParser": 1,
    "uCONNECTOR": 2,
    "u_FP_BASE": 3,
    "printer_model": 4,
    # Whole receipts and their journal.
    "journal": 5,
    "receipts": 6,
    # The automation object, the same on every platform.
    "uORBANTIS": 7,
    # The user interface: dialogs, then the forms that use them.
    "uMyDialogs": 8,
    "win32ui": 8,
    "uLogo": 9,
    "uMainForm": 9,
    # The faces.
    "dbus": 10,
    "com": 10,
    "http": 10,
}
UI = {"uMyDialogs", "win32ui", "uLogo", "uMainForm"}
FACES = {"dbus", "com", "http"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z_]+)/')


def main():
    src = pathlib.Path(sys.argv[1])
    wrong = []
    checked = 0
    unplaced = sorted(p.name for p in src.iterdir() if p.is_dir() and p.name not in LAYERS)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".inc", ".def"):
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in LAYERS:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            checked += 1
            target = match.group(1)
            where = f"{path.relative_to(src)}:{number}: {folder} (level {LAYERS[folder]})"
            if target not in LAYERS:
                wrong.append(f"{where} includes {target}, a folder with no layer")
            elif LAYERS[target] >= LAYERS[folder]:
                wrong.append(f"{where} includes {target} (level {LAYERS[target]})")
            elif folder in FACES and target in UI and path.name != "main.cpp":
                wrong.append(f"{where} includes the windows' folder {target} outside main.cpp")
    for name in unplaced:
        wrong.append(f"{name}: a folder of src/ with no layer; give it one here")
    for line in wrong:
        print(line)
    print(f"{checked + len(unplaced) - len(wrong)} passed, {len(wrong)} failed")
    return 1 if wrong or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
