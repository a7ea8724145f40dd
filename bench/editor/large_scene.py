#!/usr/bin/env python3
"""Writes a copy of the sample project whose scene holds 100 000 more entities.

The sample's own entities stay first; the added ones hang in groups of a
hundred under a thousand roots (or, with --chain, in one chain), each named,
so the hierarchy, the search and the statistics see a scene of the size users
report (100 008 entities).
With --meshes N, one added entity in N also draws a cube.

    bench/editor/large_scene.py /tmp/grande
    build/release/bin/zorvan --headless --editor --mute --frames 60 \
        --project /tmp/grande --scene /tmp/grande/assets/scenes/grande.zvscene
"""
import argparse
import json
import pathlib
import shutil

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = HERE.parent.parent / "samples" / "demo"


def transform(x, z):
    return {"position": [x, 0.0, z], "rotation": [0.0, 0.0, 0.0, 1.0], "scale": [1.0, 1.0, 1.0]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", type=pathlib.Path)
    parser.add_argument("--entities", type=int, default=100000)
    parser.add_argument("--group", type=int, default=100, help="children under each root")
    parser.add_argument("--chain", action="store_true", help="one chain, each entity the child of the one before")
    parser.add_argument("--meshes", type=int, default=0, help="one entity in N draws a cube (0: none)")
    args = parser.parse_args()

    if args.folder.exists():
        raise SystemExit(f"{args.folder} exists already")
    shutil.copytree(SAMPLE, args.folder)
    scene_dir = args.folder / "assets" / "scenes"
    scene = json.loads((scene_dir / "demo.zvscene").read_text(encoding="utf-8"))
    entities = scene["entities"]
    uid = max(e.get("uid", 0) for e in entities) + 1
    parent = 0
    for i in range(args.entities):
        if args.chain:
            name, parent_uid = f"Maillon {i}", uid - 1 if i > 0 else 0
        elif i % (args.group + 1) == 0:
            name, parent_uid = f"Groupe {i // (args.group + 1)}", 0
        else:
            name, parent_uid = f"Objet {i}", parent
        # A grid in front of the sample camera, so that drawn cubes are in view.
        components = {"Transform": transform(float(i % 300) * 0.5 - 75.0, -float(i // 300) * 0.5)}
        if args.meshes and i % args.meshes == 0:
            components["MeshRenderer"] = {"castShadows": True, "mesh": "Cube", "visible": True}
        entities.append({"uid": uid, "name": name, "parent": parent_uid, "components": components})
        if parent_uid == 0:
            parent = uid
        uid += 1
    (scene_dir / "grande.zvscene").write_text(json.dumps(scene), encoding="utf-8")
    print(f"{len(entities)} entités : {scene_dir / 'grande.zvscene'}")


if __name__ == "__main__":
    main()
