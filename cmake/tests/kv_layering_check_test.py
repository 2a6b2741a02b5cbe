#!/usr/bin/env python3
"""Plants layering faults in a copy of the geometry library, and unused links in a library of
planted files, and sees the layering check fail.

Usage: kv_layering_check_test.py <source folder> <kv_libraries.txt written by the configure step>

The copy is a tree of links to the library's own files beside the planted one, so every case runs
the check's real tables over the real headers; the source tree itself is never touched.
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kv_layering_check as check  # noqa: E402

SOURCE = None
LISTING = None
LIBRARY = "kv_geometry"

# (what the case plants, the planted file under the library's folder, its text, the problem the
# check must report, or None when the plant is allowed).
CASES = [
    ("a value including a curve", "values/KvGePlantedValue.h", '#include "KvGeCurve3d.h"\n',
     "values/KvGePlantedValue.h includes KvGeCurve3d.h of curves/, which is not below values/ in kv_geometry"),
    ("an intersector including a region", "intersections/KvGePlantedMeet.h",
     '#include "KvGeHatchStrokes.h"\n',
     "intersections/KvGePlantedMeet.h includes KvGeHatchStrokes.h of regions/, which is not below "
     "intersections/ in kv_geometry"),
    ("a curve including the replay hooks", "curves/KvGePlantedCurve.h",
     '#include "KvGeReplayHooks.h"\n',
     "curves/KvGePlantedCurve.h includes KvGeReplayHooks.h of replay/, which is not below curves/ in kv_geometry"),
    ("a replay header including a curve", "replay/KvGePlantedRecord.inc",
     '#include "KvGeCurve3d.h"\n',
     "replay/KvGePlantedRecord.inc includes KvGeCurve3d.h of curves/, which is not below replay/ in kv_geometry"),
    ("a region including curves and NURBS", "regions/KvGePlantedRegion.h",
     '#include "KvGeCurve3d.h"\n#include "KvGeNurbSurface.h"\n#include "KvGeVector3d.h"\n', None),
    ("a value source including a region", "values/KvGePlantedValue.cpp",
     '#include "KvGeHatchStrokes.h"\n#include "KvGeReplayHooks.h"\n', None),
    ("a header outside the concept folders", "KvGePlantedLoose.h", "\n",
     "KvGePlantedLoose.h lies outside the concept folders of kv_geometry; give it its folder"),
    ("a value including the database", "values/KvGePlantedDatabase.h", '#include "KvDbDatabase.h"\n',
     "values/KvGePlantedDatabase.h includes KvDbDatabase.h of kv_db_core, which is not below kv_geometry"),
]


# (what the case plants in the spatial index's place, its files as (path under its folder, text),
# whether its archive calls into the runtime, its link line, the problems the check must report).
PLANTED_LINKS = "kv_spatial_index"
LINK_CASES = [
    ("a link each included", [("KvSiPlanted.h", '#include "KvGePoint3d.h"\n'),
                              ("KvSiPlanted.cpp", '#include "KvSiPlanted.h"\n#include "KvError.h"\n')],
     False, ["kv_geometry", "kv_runtime"], []),
    ("a link only called", [("KvSiPlanted.cpp", '#include "KvGePoint3d.h"\n')],
     True, ["kv_geometry", "kv_runtime"], []),
    ("a link reached only through another", [("KvSiPlanted.cpp", '#include "KvGePoint3d.h"\n')],
     False, ["kv_geometry", "kv_runtime"],
     ["kv_spatial_index links kv_runtime but neither includes nor calls it"]),
    ("a link its tests alone include", [("KvSiPlanted.cpp", '#include "KvGePoint3d.h"\n'),
                                        ("tests/KvSiPlantedTest.cpp", '#include "KvError.h"\n'),
                                        ("bench/KvSiPlantedBench.cpp", '#include "KvError.h"\n')],
     False, ["kv_runtime", "kv_geometry"],
     ["kv_spatial_index links kv_runtime but neither includes nor calls it"]),
    ("links used by nothing", [("KvSiPlanted.cpp", '#include "KvSiPlanted.h"\n'), ("KvSiPlanted.h", "\n")],
     False, ["kv_geometry", "kv_runtime"],
     ["kv_spatial_index links kv_geometry but neither includes nor calls it",
      "kv_spatial_index links kv_runtime but neither includes nor calls it"]),
]


def link_tree(real_root, copy_root):
    """The library's folder and its concept folders as links to the real files."""
    for folder in os.listdir(real_root):
        real = os.path.join(real_root, folder)
        if not os.path.isdir(real):
            continue
        os.makedirs(os.path.join(copy_root, folder))
        for entry in os.listdir(real):
            os.symlink(os.path.join(real, entry), os.path.join(copy_root, folder, entry))


class PlantedFaults(unittest.TestCase):
    def setUp(self):
        self.libraries = check.read_libraries(LISTING)
        self.allowed = {name: check.below(name) for name in check.MAY_USE}
        real_root = self.libraries[LIBRARY]["folders"][0]
        self.temp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.temp.name, "geometry")
        os.makedirs(self.root)
        link_tree(real_root, self.root)
        self.libraries[LIBRARY]["folders"] = [
            folder.replace(real_root, self.root, 1) for folder in self.libraries[LIBRARY]["folders"]]

    def tearDown(self):
        self.temp.cleanup()

    def problems(self):
        found = check.include_problems(self.root, self.libraries, self.allowed)
        return found + check.folder_order_problems(self.root, self.libraries)

    def plant(self, path, text):
        with open(os.path.join(self.root, path), "w", encoding="utf-8") as planted:
            planted.write(text)

    def test_copy_without_a_plant_passes(self):
        self.assertEqual(self.problems(), [])

    def test_each_planted_fault_is_reported_and_nothing_else(self):
        for what, path, text, expected in CASES:
            with self.subTest(what):
                self.plant(path, text)
                try:
                    self.assertEqual(self.problems(), [expected] if expected else [])
                finally:
                    os.remove(os.path.join(self.root, path))

    def test_folder_without_a_row_is_reported(self):
        os.makedirs(os.path.join(self.root, "sketches"))
        self.libraries[LIBRARY]["folders"].append(os.path.join(self.root, "sketches"))
        order = {LIBRARY: dict(check.FOLDER_ORDER[LIBRARY])}
        del order[LIBRARY]["replay"]
        self.assertEqual(check.folder_order_problems(self.root, self.libraries, order), [
            "kv_geometry: concept folder replay/ has no row in the folder order of this check",
            "kv_geometry: concept folder sketches/ has no row in the folder order of this check",
        ])

    def test_folder_order_with_a_cycle_is_reported(self):
        order = {LIBRARY: dict(check.FOLDER_ORDER[LIBRARY])}
        order[LIBRARY]["curves"] = ["values", "nurbs"]
        self.assertEqual(check.folder_order_problems(self.root, self.libraries, order), [
            "kv_geometry: curves/ lies below itself in the folder order of this check",
            "kv_geometry: nurbs/ lies below itself in the folder order of this check",
            "kv_geometry: surfaces/ lies below itself in the folder order of this check",
        ])

    def test_a_floor_the_layout_page_gives_otherwise_is_reported(self):
        with open(os.path.join(SOURCE, check.LAYOUT_PAGE), encoding="utf-8") as real:
            text = real.read()
        self.assertEqual(check.layout_page_problems(SOURCE, self.libraries), [])
        moved = text.replace("| `kv_geometry` | 1 |", "| `kv_geometry` | 4 |", 1)
        moved = moved.replace("| `kv_gi_mesh` |", "| `kv_gi_meshes` |", 1)
        os.makedirs(os.path.join(self.temp.name, "docs"), exist_ok=True)
        with open(os.path.join(self.temp.name, check.LAYOUT_PAGE), "w", encoding="utf-8") as copy:
            copy.write(moved)
        self.assertEqual(check.layout_page_problems(self.temp.name, self.libraries), [
            "docs/engine-layout.md: the Layout table puts kv_geometry on floor 4; it is on floor 1",
            "docs/engine-layout.md: the Layout table has no row for kv_gi_mesh (floor 7)",
        ])

    def test_whole_check_fails_on_a_plant(self):
        # The program as CTest runs it, over a listing that names the copy, with the real archives.
        self.plant("values/KvGePlantedValue.h", '#include "KvGeCurve3d.h"\n')
        listing = os.path.join(self.temp.name, "kv_libraries.txt")
        with open(LISTING, encoding="utf-8") as real, open(listing, "w", encoding="utf-8") as copy:
            for line in real:
                name, folder, rest = line.split("|", 2) if line.strip() else ("", "", "")
                if name == LIBRARY:
                    line = "|".join([name, self.root, rest])
                copy.write(line)
        build = os.path.dirname(os.path.abspath(LISTING))
        run = subprocess.run([sys.executable, check.__file__, SOURCE, listing, build],
                             capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("KvGePlantedValue.h includes KvGeCurve3d.h of curves/", run.stdout)
        self.assertIn("1 layering problem(s)", run.stderr)


class PlantedLinks(unittest.TestCase):
    """A library in the spatial index's place, over the real geometry and runtime with their
    archives, whose code and archive references the cases plant."""

    def setUp(self):
        real = check.read_libraries(LISTING)
        self.temp = tempfile.TemporaryDirectory()
        self.libraries = {name: real[name] for name in ("kv_geometry", "kv_runtime")}
        self.libraries[PLANTED_LINKS] = {"folders": [self.temp.name], "links": []}
        unread, self.symbols = check.read_archives(
            {name: real[name] for name in self.libraries if name != PLANTED_LINKS},
            os.path.dirname(os.path.abspath(LISTING)))
        self.assertEqual(unread, [])
        self.runtime_call = min(self.symbols["kv_runtime"][0])

    def tearDown(self):
        self.temp.cleanup()

    def test_each_planted_link_is_reported_unless_used(self):
        for what, files, calls_runtime, links, expected in LINK_CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                for path, text in files:
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as planted:
                        planted.write(text)
                self.libraries[PLANTED_LINKS] = {"folders": [root], "links": links}
                called = {self.runtime_call} if calls_runtime else set()
                symbols = dict(self.symbols, **{PLANTED_LINKS: (set(), called)})
                uses = check.direct_uses(self.libraries, symbols)
                self.assertEqual(check.link_problems(self.libraries, uses), expected)

    def test_whole_check_fails_on_a_planted_link(self):
        # The program over the real tree and archives, with a link the I/O module has no use for.
        listing = os.path.join(self.temp.name, "kv_libraries.txt")
        with open(LISTING, encoding="utf-8") as real, open(listing, "w", encoding="utf-8") as copy:
            for line in real:
                if line.startswith("kv_db_io|"):
                    line = line.rstrip("\n") + ",kv_spatial_index\n"
                copy.write(line)
        build = os.path.dirname(os.path.abspath(LISTING))
        run = subprocess.run([sys.executable, check.__file__, SOURCE, listing, build],
                             capture_output=True, text=True)
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(run.stdout, "kv_db_io links kv_spatial_index but neither includes nor calls it\n")
        self.assertIn("1 layering problem(s)", run.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    SOURCE, LISTING = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
