#!/usr/bin/env python3
"""Writes the self-test's project into a build folder.

    tools/make_autotest_project.py OUT [--testdata DIR]

OUT/assets is the project (give OUT to --project) and OUT/import_test goes
beside the executable. The three sample models and their notes are copied
byte for byte from DIR/sample when present (DIR: $ZV_TESTDATA, else
../shared/testdata beside the source tree); without them the project still
works and the checks that need a model fail as they should. Everything else is
generated here. A file is only written when its bytes differ, so a second run
changes nothing, not even a date.
"""

import argparse
import math
import os
import shutil
import struct
import sys
import zlib

MODELS = ("Fox.glb", "CesiumMan.glb", "DamagedHelmet.glb")
# The notes that come with the models: their sources, credits and licences.
MODEL_NOTES = "README.md"

PROJECT = """{
  "company": "Zorvan",
  "fullscreen": false,
  "icon": "",
  "lockCursor": false,
  "name": "Essai automatique",
  "startScene": "scenes/depart.zvscene",
  "version": "1.0.0"
}
"""

# The editor camera stands 2 m up and looks straight down -z, so a model put
# 3.5 m ahead of it lies in the middle of the picture. The ground is a static
# body, its box's top at the plane: what falls lands, and the navigation mesh
# has a floor under its path.
START_SCENE = """{
  "camera": {
    "fov": 60.0,
    "pitch": 0.0,
    "position": [0.0, 2.0, 8.0],
    "yaw": 0.0
  },
  "entities": [
    {
      "components": {
        "Collider": {"offset": [0.0, -0.5, 0.0]},
        "MeshRenderer": {"castShadows": false, "material": 4294967297, "mesh": "Plan", "visible": true},
        "RigidBody": {"type": "static"},
        "Transform": {"position": [0.0, 0.0, 0.0], "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [40.0, 1.0, 40.0]}
      },
      "name": "Sol",
      "parent": 0,
      "uid": 1001
    }
  ],
  "format": "zorvan-scene",
  "materials": [
    {
      "alphaCutoff": 0.0,
      "baseColor": [0.45, 0.5, 0.4, 1.0],
      "emissive": [0.0, 0.0, 0.0],
      "emissiveIntensity": 1.0,
      "id": 4294967297,
      "metallic": 0.0,
      "name": "Sol",
      "normalScale": 1.0,
      "roughness": 0.9,
      "transparent": false
    }
  ],
  "version": 1
}
"""

TURNING_SCRIPT = """-- Fait tourner son entité autour de l'axe vertical, 90 degrés par seconde.

function update(self, dt)
    self:rotate(0, 1, 0, 90 * dt)
end
"""

CRATE_MTL = """newmtl Damier
Kd 1 1 1
map_Kd damier.png
"""


def crate_obj():
    """A unit cube with texture coordinates, every face in the "Damier" material."""
    out = ["mtllib caisse.mtl", "o Caisse"]
    corners = [(x, y, z) for x in (-0.5, 0.5) for y in (0.0, 1.0) for z in (-0.5, 0.5)]
    out += ["v %g %g %g" % c for c in corners]
    out += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    out += ["vn 1 0 0", "vn -1 0 0", "vn 0 1 0", "vn 0 -1 0", "vn 0 0 1", "vn 0 0 -1"]
    out.append("usemtl Damier")
    # Corner index = 4x + 2y + z (1-based below); counter-clockwise from outside.
    faces = [((5, 7, 8, 6), 1), ((1, 2, 4, 3), 2), ((3, 4, 8, 7), 3),
             ((1, 5, 6, 2), 4), ((2, 6, 8, 4), 5), ((1, 3, 7, 5), 6)]
    for quad, normal in faces:
        out.append("f " + " ".join("%d/%d/%d" % (v, t + 1, normal) for t, v in enumerate(quad)))
    return ("\n".join(out) + "\n").encode()


def png(width, height, rgb_at):
    """An 8-bit RGB PNG, no interlace."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(rgb_at(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def checkerboard():
    light, dark = (230, 230, 230), (40, 40, 40)
    return png(64, 64, lambda x, y: light if (x // 8 + y // 8) % 2 == 0 else dark)


def tone():
    """A second and a half of 440 Hz, 16-bit mono at 22050 Hz, faded in and out:
    the sound check reads the voices two frames after the start, and frames of
    the software renderer can last several tenths of a second."""
    rate, count = 22050, 33075
    samples = bytearray()
    for i in range(count):
        fade = min(1.0, i / 200.0, (count - 1 - i) / 200.0)
        value = int(round(12000 * fade * math.sin(2 * math.pi * 440 * i / rate)))
        samples += struct.pack("<h", value)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    data = bytes(samples)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE" +
            b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def put(path, data):
    """Writes data unless the file already holds exactly it."""
    if isinstance(data, str):
        data = data.encode()
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def copy(source, path):
    if os.path.isfile(source):
        with open(source, "rb") as f:
            put(path, f.read())
    elif os.path.lexists(path):
        # The source went away: so does the copy, as on a clone without it.
        os.remove(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.environ.get("ZV_TESTDATA") or os.path.join(here, "..", "..", "shared", "testdata")
    parser.add_argument("--testdata", default=default)
    args = parser.parse_args()

    assets = os.path.join(args.out, "assets")
    imports = os.path.join(args.out, "import_test")
    sample = os.path.join(args.testdata, "sample")
    for name in MODELS + (MODEL_NOTES,):
        copy(os.path.join(sample, name), os.path.join(assets, name))
    put(os.path.join(assets, "project.zvproject"), PROJECT)
    put(os.path.join(assets, "scenes", "depart.zvscene"), START_SCENE)
    put(os.path.join(assets, "scripts", "tourne.lua"), TURNING_SCRIPT)
    put(os.path.join(assets, "sons", "tir.wav"), tone())

    copy(os.path.join(args.testdata, "models", "FBX", "box.fbx"), os.path.join(imports, "boule.fbx"))
    put(os.path.join(imports, "caisse.obj"), crate_obj())
    put(os.path.join(imports, "caisse.mtl"), CRATE_MTL)
    # In the model's texture folder: the import copies that folder along, and
    # the model finds "damier.png" there.
    put(os.path.join(imports, "textures", "damier.png"), checkerboard())
    return 0


if __name__ == "__main__":
    sys.exit(main())
