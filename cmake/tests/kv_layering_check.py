#!/usr/bin/env python3
"""Fails when a library links, includes or calls one above it, or links one it does not use.

Usage: kv_layering_check.py <source folder> <kv_libraries.txt written by the configure step>
                           [<build folder holding the archives; the listing's folder by default>]

The configure step lists every library with its folders and its link line as configured. The
table below is the one place that says which library may use which; what a library may use is
what its row names and, through them, everything below. Library code is checked, not the tests,
benchmarks and fuzz targets beside it, which may drive a library through real formats above it.
A link line names only what the library's code uses directly, by an include of a header or a call
into the archive; what it reaches through those comes with them.
Inside a library whose concept folders keep an order, a header includes only headers of its own
folder and of the folders below it; its sources may call both ways. Each library's floor (one
above the highest it may use) follows from the table; the Layout table of docs/engine-layout.md
must give the same, and the check prints them all.
"""
import os
import re
import subprocess
import sys

# Each library and the libraries directly below it that it may use.
MAY_USE = {
    "kv_runtime": [],
    "kv_geometry": ["kv_runtime"],
    # The spatial index is a module of its own over the geometry values it indexes by.
    "kv_spatial_index": ["kv_geometry"],
    # The solid-model document reads and writes SAT/SAB over the geometry values alone.
    "kv_acis": ["kv_geometry", "kv_spatial_index"],
    # The modeller interface the solid entities hold, over the geometry values its operations
    # take (a body is moved by a matrix) and the B-rep access handle it points at its data; its
    # implementations live above them.
    "kv_modeler_interface": ["kv_brep_access"],
    "kv_gi": ["kv_geometry"],
    # The linetypers and the plot generator are simplifier nodes: they dash and widen geometry on
    # its way through.
    "kv_gi_linetype": ["kv_gi_simplifier"],
    # Complex linetypes: components of wide strokes and recorded symbols, over the plain
    # linetypes; their symbols are drawn once through a vectorizer of their own, replayed, and
    # clipped by the ortho clipper.
    "kv_gi_linetype_complex": ["kv_gi_clip", "kv_gi_vectorizer", "kv_gi_linetype"],
    # The fixed plot-style dash patterns, made into linetype records.
    "kv_gi_plotstyle": ["kv_gi_linetype"],
    # Procedural texture sources and the texture classes of materials.
    "kv_gi_material": ["kv_gi"],
    # The full mesh, its simplifier and the level-of-detail meshes built from shells; the
    # simplifier's geometric routines and crease-aware vertex normals come from the clip library.
    "kv_gi_mesh": ["kv_gi", "kv_gi_clip"],
    # The drawing pipeline: the simplifier, the nodes built on it, the vectorizer feeding them.
    "kv_gi_simplifier": ["kv_gi"],
    "kv_gi_conveyor": ["kv_gi_simplifier"],
    "kv_gi_vectorizer": ["kv_gi_conveyor"],
    # The graphics system drives the clip library's selection and collision nodes; its light
    # nodes keep the light traits records.
    "kv_gs": ["kv_gi_vectorizer", "kv_gi_clip", "kv_gs_traits"],
    # The graphics-system module registers the graphics system's classes and acquires the
    # graphics interface module.
    "kv_gs_module": ["kv_gs", "kv_gs_traits", "kv_gs_culling", "kv_gs_transients",
                     "kv_gs_properties", "kv_gs_mt", "kv_gi_module"],
    # The properties a view keeps of its viewport, background, visual style and render settings.
    "kv_gs_properties": ["kv_gs_backgrounds"],
    # What draws each kind of background behind a view: the vectorizer's geometry and the
    # traits records and direct output it draws from.
    "kv_gs_backgrounds": ["kv_gs", "kv_gs_traits"],
    # The polygon clipping engine, which the view pipeline and the clip boundaries of objects use;
    # its hidden-line remover finds faces through the spatial index, and its prism clipper
    # records a curve's tessellation to replay what survives.
    "kv_gi_clip": ["kv_gi_conveyor", "kv_spatial_index", "kv_gi_recording"],
    # Recording and playback of drawn geometry: byte record streams, metafiles, the metafiler.
    "kv_gi_recording": ["kv_gi_conveyor"],
    # The graphics interface module registers, and makes creatable, the classes of every
    # graphics library below it.
    "kv_gi_module": ["kv_gi_clip", "kv_gi_vectorizer", "kv_gi_recording", "kv_gi_linetype",
                     "kv_gi_linetype_complex",
                     "kv_gi_plotstyle", "kv_gi_material", "kv_gi_mesh"],
    # The B-rep renderer, drawing bodies read through the access handles; its tessellation
    # deviation follows the graphics interface's rule.
    "kv_brep": ["kv_gi_module", "kv_brep_access"],
    # The raster services: image file decoders that image definitions load through by name.
    "kv_gi_raster": ["kv_gi"],
    # The core holds the graphics interface module by name and links none of the graphics
    # libraries above the interface; what it will use of the graphics system lies below it.
    "kv_db_core": ["kv_gi", "kv_gs_interface"],
    # TrueType fonts over FreeType, fontconfig, HarfBuzz and FriBidi: the font table of the root
    # reaches them through their engine.
    "kv_db_truetype": ["kv_gi"],
    "kv_db_root": ["kv_db_core", "kv_db_truetype", "kv_gs", "kv_gi_conveyor"],
    # Format-neutral header work across versions: below both formats.
    "kv_db_versions": ["kv_db_core"],
    # The formats stand alone: neither uses the other.
    "kv_db_dxf": ["kv_db_versions", "kv_db_root"],
    # Proxy graphics are read and written through the vectorizer.
    "kv_db_dwg": ["kv_db_versions", "kv_gi_vectorizer"],
    # Release 12 DWG builds through the DXF loader and writer.
    "kv_db_dwg12": ["kv_db_dxf", "kv_db_dwg"],
    # The I/O module dispatches to every format.
    "kv_db_io": ["kv_db_dwg12"],
    # Objects and entities know no file format: they file through core's filer interfaces. The
    # objects (layouts among them) reach the entities they hold, such as the paper-space
    # viewport, only through interfaces of their own that the entity classes implement.
    "kv_db_objects": ["kv_db_core", "kv_db_root", "kv_gs", "kv_gi_clip"],
    "kv_db_entities": ["kv_db_objects", "kv_db_root", "kv_modeler_interface"],
    # The ACIS modeller and its module, above the entities and the solid-model document; reached
    # only through the creator service. It answers the filler's material helper for drawings,
    # and draws its bodies through the B-rep renderer. Its load loads the modeller module with
    # the attribute classes of modeller bodies and installs the checking library's services and
    # the booleans' body processor steps.
    "kv_modeler_geometry": ["kv_db_entities", "kv_acis", "kv_brep_access", "kv_brep_acis",
                            "kv_brep_filler", "kv_brep_solidops", "kv_brep",
                            "kv_modeler_attribs", "kv_modeler_checking", "kv_modeler_booleans"],
    # Object modules whose classes embed or make entities (the MPolygon's hatch, the exploded
    # text of arc-aligned text).
    "kv_db_object_modules": ["kv_db_entities"],
    # The dimension-block recompute module: protocol extensions of the dimension classes.
    "kv_recompute_dim": ["kv_db_entities"],
    # The converter lists every module it runs in its table, the graphics interface's among them.
    "kv_app": ["kv_recompute_dim", "kv_db_object_modules", "kv_db_entities", "kv_db_io", "kv_gi_raster",
               "kv_modeler_geometry", "kv_gi_module", "kv_gs_module", "kv_devices_bitmap",
               "kv_replay_trace", "kv_replay_records", "kv_replay_geometry", "kv_replay_modeler",
               "kv_modeler_compare"],
    # The converter's window; built only where its toolkit is installed.
    "kv_dialog": ["kv_app"],

    # The homes of what comes next: their rows stand before their first file, so that each
    # lands in its folder at its floor.
    # B-rep handles and traversers, over the implementation interfaces of the solid-model
    # document and the geometry only (database names forward-declared, implemented above the
    # entities).
    "kv_brep_access": ["kv_acis", "kv_geometry", "kv_replay_geometry"],
    "kv_brep_builder": ["kv_brep_access"],
    # The ACIS B-rep builder: the neutral builder's input made into solid-model documents through
    # the document's build context.
    "kv_brep_acis": ["kv_brep_access", "kv_acis", "kv_modeler_interface"],
    # The filler: any body read through the access handles copied into any builder; the face
    # mappings and colours it carries are the graphics interface's values.
    "kv_brep_filler": ["kv_brep_access", "kv_gi"],
    # The solid operations: meshes (with the graphics interface's face data) written into the
    # ACIS builder, the conversions between solid-model data and modeller bodies, each filled
    # by the filler into the other side's builder, and the boolean of two modeller geometries
    # through the modeller's boolean; the entities a boolean hands out apart are made above,
    # through a sink the caller gives.
    "kv_brep_solidops": ["kv_brep_acis", "kv_brep_filler", "kv_modeler_sweeps",
                         "kv_modeler_booleans", "kv_gi"],
    # The modeller's topology elements, body storage and factory, over geometry; its elements'
    # adaptors implement the B-rep access interfaces that live with the solid-model document.
    "kv_modeler_topology": ["kv_acis", "kv_geometry"],
    # The attribute classes of modeller bodies and the replay JSON of attributes and option
    # records, over the replay layer's documents and geometry.
    "kv_modeler_attribs": ["kv_modeler_topology", "kv_replay_geometry"],
    # The intersection graph of two sides: its elements point into the topologies of both.
    "kv_modeler_intersection_graph": ["kv_modeler_topology"],
    # The checks and repairs of modeller bodies, over their topology; the edge splitter reads the
    # intersection graph's parameters at the points where it cuts.
    "kv_modeler_checking": ["kv_modeler_intersection_graph"],
    # The face splitter: a face cut along interior edges by the kernel's surface-embedded graph,
    # the new faces' caches assembled by the checking library.
    "kv_modeler_face_splitter": ["kv_modeler_checking"],
    # The intersection graph builder: its passes read the checking library's face caches and
    # coedge parameters and write the graph through the kernel's pair intersector.
    "kv_modeler_graph_builder": ["kv_modeler_checking"],
    # The intersection graph's validator: the graph checked against the topologies that
    # generated it, with the checking library's curve meeting tests and face regions.
    "kv_modeler_graph_validator": ["kv_modeler_checking"],
    # The booleans of modeller bodies: the callbacks the checking library raises too, the
    # information interfaces over the split bodies and the intersection graph, the event record;
    # the topology merger that cleans their results up, with the attribute classes' seam marker;
    # the driver builds and validates the intersection graph and the subdivision cuts faces with
    # the face splitter.
    "kv_modeler_booleans": ["kv_modeler_graph_builder", "kv_modeler_graph_validator",
                            "kv_modeler_face_splitter", "kv_modeler_attribs"],
    # Modeller bodies in replay documents: the topology with the attributes' JSON, and the
    # geometry encodings of the replay layer; the modeller's replay operators, which the
    # checking library, the graph builder, the face splitter, the booleans and the bodies made
    # from contours record and run, written and read here, with the validators' reports.
    "kv_replay_modeler": ["kv_modeler_sweeps"],
    # The comparison of two modeller bodies that the modeller's replay operators judge by, also
    # of bodies read back from their documents.
    "kv_modeler_compare": ["kv_replay_modeler"],
    # The modeller's B-rep builder: the neutral builder input made into modeller bodies through
    # the factory, repaired by the body processor, with colours and materials as attributes; the
    # sculpt unites its bodies through the booleans, so the family stands above them.
    "kv_modeler_sweeps": ["kv_modeler_checking", "kv_modeler_attribs", "kv_brep_access",
                          "kv_modeler_booleans"],
    # The solid modeller: no database and no graphics.
    "kv_modeler": ["kv_brep_builder"],
    # What the database uses of the graphics system, below the database; the graphics system
    # itself is database-free and reached as a loaded module.
    "kv_gs_interface": ["kv_gi"],
    "kv_gs_view": ["kv_gs_interface", "kv_gi_module"],
    # The traits value holders and the direct render output: graphics-interface values only.
    "kv_gs_traits": ["kv_gi"],
    # The culling volumes: geometry values only.
    "kv_gs_culling": ["kv_geometry"],
    # Transient drawables: shown through the views, models and cache nodes of the graphics system.
    "kv_gs_transients": ["kv_gs"],
    # The multithreaded regeneration and display: work items over the cache's entity chains and
    # update states, the display of a device's views on pool threads.
    "kv_gs_mt": ["kv_gs"],
    # The bitmap devices: a vectorizing device and view of the graphics system that rasterise
    # into a pixel buffer of their own; their property dictionaries read the host's
    # multithreading settings through the graphics system's database bridge; a view's clip
    # region becomes its pixel mask through the polygon clipper.
    "kv_devices_bitmap": ["kv_gs_module", "kv_gi_raster", "kv_gi_clip"],
    # Operation replay documents, JSON and tracing.
    # The JSON documents of replay and their text: runtime services only.
    "kv_replay_json": ["kv_runtime"],
    # The trace-event file: the timeline's records written as JSON text.
    "kv_replay_trace": ["kv_replay_json"],
    # The records of recorded operations and the writer the kernel's recorder hands them to:
    # the JSON documents and the kernel's operators.
    "kv_replay_records": ["kv_replay_json", "kv_geometry"],
    # Geometry in replay documents: the kernel's values, curves and surfaces as typed objects.
    "kv_replay_geometry": ["kv_replay_json", "kv_geometry"],
}

# The concept folders of a library whose headers keep an order, each with the folders directly
# below it: a header includes only headers of its own folder and of those below it, so the
# folders' headers stay acyclic. Sources (.cpp) may include both ways. Every folder of such a
# library has its row, and no header lies outside them.
FOLDER_ORDER = {
    "kv_geometry": {
        "values": [],
        "curves": ["values"],
        "surfaces": ["curves"],
        "nurbs": ["surfaces"],
        "construction": ["nurbs"],
        "intersections": ["construction"],
        "regions": ["intersections"],
        # The recording hooks and operators, over the values alone: the kernel's sources reach
        # them, none of its other headers does.
        "replay": ["values"],
    },
}

# Libraries a build may leave out.
OPTIONAL = {"kv_dialog"}

# Libraries not built yet, with the folder each will have.
FUTURE = {
    "kv_brep_access": "engine/brep/access",
    "kv_brep_acis": "engine/brep/acis",
    "kv_brep_filler": "engine/brep/filler",
    "kv_brep_builder": "engine/brep/builder",
    "kv_modeler": "engine/modeler",
    "kv_gs_interface": "engine/graphics/gs/interface",
    "kv_gs_view": "engine/graphics/gs/view",
}

# Libraries that may not define entity classes, with the few they may: entities live in
# kv_db_entities (the core holds the entity base and the block and sequence markers, the formats
# their stand-ins). The scene module registers the light in one ordered table with the render
# objects and the sun, and the viewports below it need the sun, so the light stays beside them.
NO_ENTITY_CLASSES = {"kv_db_objects": {"KvDbLight", "KvDbLightImpl"}}

SOURCE_SUFFIXES = (".cpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A class whose bases name the entity base or its implementation.
ENTITY_CLASS = re.compile(
    r'^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?:[^{;]*\bKvDbEntity(?:Impl)?\b\s*[,{]', re.M)


def below(name, table=MAY_USE, seen=None):
    """Everything a library (or a concept folder, in its folder order) may use: its row, and
    theirs, down to the bottom."""
    seen = set() if seen is None else seen
    for used in table[name]:
        if used not in seen:
            seen.add(used)
            below(used, table, seen)
    return seen


def floors():
    """Each library's floor: 0 for one that uses no other, else one above the highest it may use."""
    found = {}

    def floor(name):
        if name not in found:
            found[name] = 1 + max((floor(used) for used in MAY_USE[name]), default=-1)
        return found[name]

    for name in MAY_USE:
        floor(name)
    return found


def read_libraries(path):
    libraries = {}
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folder, folders, links = line.split("|")
            libraries[name] = {
                "folders": [folder] + [os.path.join(folder, f) for f in folders.split(",") if f],
                "links": [l for l in links.split(",") if l.startswith("kv_")],
            }
    return libraries


def archive_symbols(archive):
    """The archive's strong global definitions and its undefined references, as sets."""
    def names(*options):
        listing = subprocess.run(["nm", "-g", "-P", *options, archive], check=True,
                                 capture_output=True, text=True).stdout
        return [line.split() for line in listing.splitlines() if line and not line.endswith(":")]
    defined = {fields[0] for fields in names("--defined-only") if fields[1] in "TDBRG"}
    undefined = {fields[0] for fields in names("-u")}
    return defined, undefined


def find_archives(build, names):
    archives = {}
    for folder, _, entries in os.walk(build):
        for entry in entries:
            name = entry[3:-2] if entry.startswith("lib") and entry.endswith(".a") else None
            if name in names:
                archives[name] = os.path.join(folder, entry)
    return archives


def read_archives(libraries, build):
    """Each library's archive symbols, as archive_symbols gives them, with the problems of
    archives not built or not readable."""
    archives = find_archives(build, set(libraries))
    problems = [f"{name}: no archive lib{name}.a in {build}; build before this check"
                for name in sorted(set(libraries) - set(archives))]
    try:
        return problems, {name: archive_symbols(path) for name, path in archives.items()}
    except (OSError, subprocess.CalledProcessError) as failure:
        return problems + [f"cannot list the archives' symbols with nm: {failure}"], {}


def calls(symbols):
    """Each library's references to symbols that archives define, with the libraries defining
    each one."""
    definer = {}
    for name, (defined, _) in symbols.items():
        for symbol in defined:
            definer.setdefault(symbol, set()).add(name)
    return {name: {symbol: definer[symbol] for symbol in undefined if symbol in definer}
            for name, (_, undefined) in symbols.items()}


def call_problems(symbols, allowed):
    """A call into a library above: an include check cannot see it when the declaration lives
    below, and a linker that reads archives once in link order then fails to link the program."""
    problems = []
    for name, called in sorted(calls(symbols).items()):
        for symbol, owners in sorted(called.items()):
            if not owners & (allowed[name] | {name}):
                problems.append(f"{name} calls {symbol} of {', '.join(sorted(owners))}, which is not below it")
    return problems


def header_owners(libraries):
    """Every header by its bare name, with the libraries whose folders hold it."""
    owner = {}
    for name, library in libraries.items():
        for folder in library["folders"]:
            for entry in os.listdir(folder):
                if entry.endswith((".h", ".inc")):
                    owner.setdefault(entry, set()).add(name)
    return owner


def library_sources(libraries):
    """Every file of each library's own code, not of its tests, benchmarks and fuzz targets, as
    (library, path, text)."""
    for name, library in sorted(libraries.items()):
        for folder in library["folders"]:
            for entry in sorted(os.listdir(folder)):
                if entry.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(folder, entry)
                    with open(path, encoding="utf-8", errors="replace") as source_file:
                        yield name, path, source_file.read()


def include_problems(source, libraries, allowed):
    """Includes of another library's headers that are not below the including library, and
    entity classes outside the entities."""
    owner = header_owners(libraries)
    problems = []
    for header, names in sorted(owner.items()):
        if len(names) > 1:
            problems.append(f"{header} is a header of {', '.join(sorted(names))}: bare names must be unique")

    for name, path, text in library_sources(libraries):
        for included in INCLUDE.findall(text):
            for used in owner.get(os.path.basename(included), ()):
                if used != name and used not in allowed[name]:
                    where = os.path.relpath(path, source)
                    problems.append(f"{where} includes {included} of {used}, which is not below {name}")
        if name in NO_ENTITY_CLASSES:
            for entity in ENTITY_CLASS.findall(text):
                if entity in NO_ENTITY_CLASSES[name]:
                    continue
                where = os.path.relpath(path, source)
                problems.append(f"{where} defines the entity class {entity}: entity classes belong in kv_db_entities")
    return problems


def direct_uses(libraries, symbols):
    """The libraries each library's own code uses directly: those whose headers it includes
    (inline functions, templates and constants leave no reference in the archive) and those whose
    archives define a symbol its archive references."""
    owner = header_owners(libraries)
    uses = {name: set() for name in libraries}
    for name, _, text in library_sources(libraries):
        for included in INCLUDE.findall(text):
            uses[name] |= owner.get(os.path.basename(included), set())
    for name, called in calls(symbols).items():
        for owners in called.values():
            uses[name] |= owners
    for name, used in uses.items():
        used.discard(name)
    return uses


def link_problems(libraries, uses):
    """Links to libraries that the library's code uses only through another one, or not at all:
    CMake brings those along with the libraries that use them, and a link line naming them hides
    which way the library really faces."""
    problems = []
    for name, library in sorted(libraries.items()):
        for linked in library["links"]:
            if linked not in uses[name]:
                problems.append(f"{name} links {linked} but neither includes nor calls it")
    return problems


def folder_order_problems(source, libraries, folder_order=FOLDER_ORDER):
    """Headers of a concept folder that include a header of a folder not below it, in the
    libraries whose folders keep an order."""
    problems = []
    for name, order in sorted(folder_order.items()):
        if name not in libraries:
            continue
        root, *folders = libraries[name]["folders"]
        concept = {os.path.relpath(folder, root): folder for folder in folders}
        for folder in sorted(set(concept) - set(order)):
            problems.append(f"{name}: concept folder {folder}/ has no row in the folder order of this check")
        for folder in sorted(set(order) - set(concept)):
            problems.append(f"{name}: {folder}/ is in the folder order of this check but not a folder of it")
        for folder in sorted(order):
            if folder in below(folder, order):
                problems.append(f"{name}: {folder}/ lies below itself in the folder order of this check")
        for entry in sorted(os.listdir(root)):
            if entry.endswith(SOURCE_SUFFIXES):
                where = os.path.relpath(os.path.join(root, entry), source)
                problems.append(f"{where} lies outside the concept folders of {name}; give it its folder")
        home = {}
        for folder, path in concept.items():
            for entry in os.listdir(path):
                if entry.endswith((".h", ".inc")):
                    home[entry] = folder
        for folder, path in sorted(concept.items()):
            if folder not in order:
                continue
            reachable = below(folder, order) | {folder}
            for entry in sorted(os.listdir(path)):
                if not entry.endswith((".h", ".inc")):
                    continue
                header = os.path.join(path, entry)
                with open(header, encoding="utf-8", errors="replace") as header_file:
                    text = header_file.read()
                for included in INCLUDE.findall(text):
                    used = home.get(os.path.basename(included))
                    if used is not None and used not in reachable:
                        where = os.path.relpath(header, source)
                        problems.append(f"{where} includes {included} of {used}/, which is not below "
                                        f"{folder}/ in {name}")
    return problems


LAYOUT_ROW = re.compile(r'^\|\s*`[^`]*`\s*\|([^|]*)\|\s*([^|]*?)\s*\|', re.M)


LAYOUT_PAGE = os.path.join("docs", "engine-layout.md")


def layout_page_problems(source, libraries):
    """The Layout table of docs/engine-layout.md gives every library built its floor as this table
    makes it."""
    path = os.path.join(source, LAYOUT_PAGE)
    try:
        with open(path, encoding="utf-8") as page:
            text = page.read()
    except OSError as failure:
        return [f"{LAYOUT_PAGE} cannot be read: {failure}"]
    given = {}
    for names, floor in LAYOUT_ROW.findall(text):
        for name in re.findall(r"`(kv_\w+)`", names):
            given[name] = floor
    level = floors()
    problems = []
    for name in sorted(libraries):
        if name not in given:
            problems.append(f"{LAYOUT_PAGE}: the Layout table has no row for {name} (floor {level[name]})")
        elif given[name] != str(level[name]):
            problems.append(f"{LAYOUT_PAGE}: the Layout table puts {name} on floor {given[name]}; "
                            f"it is on floor {level[name]}")
    return problems


def main(source, listing, build=None):
    libraries = read_libraries(listing)
    problems = []

    for name in sorted(set(libraries) - set(MAY_USE)):
        problems.append(f"{name}: not in the table of this check; give it its place there")
    for name in sorted(set(MAY_USE) - set(libraries) - OPTIONAL - set(FUTURE)):
        problems.append(f"{name}: in the table of this check but not built")
    for name, library in sorted(libraries.items()):
        folder = os.path.relpath(library["folders"][0], source)
        for future, home in sorted(FUTURE.items()):
            if future != name and folder == home:
                problems.append(f"{name} is built in {home}, the folder of {future}")
            if future == name and folder != home:
                problems.append(f"{name} is built in {folder}; its folder is {home}")
    if problems:
        return problems

    allowed = {name: below(name) for name in MAY_USE}
    for name, library in sorted(libraries.items()):
        for used in library["links"]:
            if used not in MAY_USE:
                problems.append(f"{name} links {used}, which the table of this check does not know")
            elif used not in allowed[name]:
                problems.append(f"{name} links {used}, which is not below it")

    problems += layout_page_problems(source, libraries)
    problems += include_problems(source, libraries, allowed)
    problems += folder_order_problems(source, libraries)
    build = build or os.path.dirname(os.path.abspath(listing))
    unread, symbols = read_archives(libraries, build)
    problems += unread + call_problems(symbols, allowed)
    if unread:
        # Without every archive the calls are not all known, and a link used by calls alone
        # would read as unused.
        return problems
    return problems + link_problems(libraries, direct_uses(libraries, symbols))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    found = main(*sys.argv[1:])
    for problem in found:
        print(problem)
    if found:
        sys.exit(f"{len(found)} layering problem(s)")
    print("every library uses only those below it and links only those it uses")
    by_floor = {}
    for name, level in floors().items():
        by_floor.setdefault(level, []).append(name + (" (to come)" if name in FUTURE else ""))
    for level in sorted(by_floor):
        print(f"floor {level}: {', '.join(sorted(by_floor[level]))}")
