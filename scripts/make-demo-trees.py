#!/usr/bin/env python3
"""Generates a demo Sibelius 6.2 installation as shipped ("original") and the
same installation as the translation team wants it ("translated").

The files are synthetic: only their layout and the main executable's version
resource (taken from a small program built with version 6.2.0.88) matter.

usage: make-demo-trees.py ORIGINAL TRANSLATED VERSIONED_EXE
"""
import os
import random
import shutil
import sys

LANGS = ["en", "es", "fr", "it", "de"]


def noise(pattern, size):
    rnd = random.Random(pattern)
    # Compressible, like program files.
    return bytes(rnd.getrandbits(4) for _ in range(size))


def write(root, rel, data):
    path = os.path.join(root, *rel.split("\\"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def translate(data, pattern):
    """A translated binary: some blocks altered, a little appended."""
    out = bytearray(data)
    rnd = random.Random(pattern)
    for _ in range(max(1, len(out) // 8192)):
        at = rnd.randrange(len(out))
        out[at:at + 64] = bytes(rnd.getrandbits(8) for _ in range(len(out[at:at + 64])))
    return bytes(out) + "перевод".encode("utf-8")


def make_original(root, exe):
    with open(exe, "rb") as f:
        program = f.read()
    write(root, "Sibelius.exe", program + noise(1, 300_000))
    write(root, "SARILib.dll", noise(2, 200_000))
    write(root, "Sibelius.ini", b"[Settings]\r\nLanguage=auto\r\n")
    write(root, "Help\\Readme.txt", b"Sibelius 6 readme\r\n")
    write(root, "Examples\\Scores\\Example 1.sib", noise(3, 20_000))
    for i, lang in enumerate(LANGS):
        write(root, f"Resources\\{lang}.lproj\\Resources.dll", noise(10 + i, 150_000))
        write(root, f"Resources\\{lang}.lproj\\SARIResources.dll", noise(20 + i, 50_000))
        write(root, f"Resources\\{lang}.lproj\\Strings\\Menus.txt", f"menus {lang}\r\n".encode())
    for name in ("Arrange.plg", "Transpose.plg"):
        write(root, f"Resources\\en.lproj\\Plugins\\Composing Tools\\{name}", noise(sum(name.encode()), 4_000))
    write(root, "Resources\\en.lproj\\Manuals\\Handbook.txt", b"Handbook (English)\r\n")
    write(root, "Resources\\es.lproj\\Manuals\\Manual.txt", b"Manual (Espanol)\r\n")
    write(root, "Resources\\es.lproj\\Plugins\\Herramientas\\Arreglo.plg", noise(40, 4_000))


def make_translated(original, root):
    shutil.copytree(original, root)
    es = os.path.join(root, "Resources", "es.lproj")
    en = os.path.join(root, "Resources", "en.lproj")
    # The installation rebuilds the Spanish folder from the English one, with
    # its plug-ins emptied; the translation lives there.
    shutil.rmtree(es)
    shutil.copytree(en, es)
    shutil.rmtree(os.path.join(es, "Plugins"))
    os.makedirs(os.path.join(es, "Plugins"))
    write(root, "Resources\\es.lproj\\Strings\\Menus.txt", "меню\r\n".encode("utf-8"))
    write(root, "Resources\\es.lproj\\Manuals\\Руководство.txt", "Руководство пользователя\r\n".encode("utf-8"))
    write(root, "Help\\Перевод.txt", "О переводе\r\n".encode("utf-8"))
    for i, rel in enumerate(["Sibelius.exe", "SARILib.dll",
                             "Resources\\es.lproj\\Resources.dll", "Resources\\es.lproj\\SARIResources.dll",
                             "Resources\\en.lproj\\Resources.dll", "Resources\\de.lproj\\SARIResources.dll"]):
        path = os.path.join(root, *rel.split("\\"))
        with open(path, "rb") as f:
            data = f.read()
        write(root, rel, translate(data, 100 + i))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    original, translated, exe = sys.argv[1:]
    for d in (original, translated):
        if os.path.exists(d):
            shutil.rmtree(d)
    make_original(original, exe)
    make_translated(original, translated)


if __name__ == "__main__":
    main()
