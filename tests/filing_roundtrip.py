#!/usr/bin/python3
"""End-to-end filing check through quenvo-cli: no byte of a shoot is lost, replaced or doubled.

usage: filing_roundtrip.py QUENVO_CLI

1. Generates a shoot: tests/fixtures/make_shoot.py when it runs here (real photographs, RAW+JPEG
   pairs, sidecars), else plain JPEGs via cjpeg; plus a subfolder with a photo named like one of
   the main folder, with its RAW file and sidecar.
2. Runs scan_folder and builds the three finalize lists from its answer (from the files directly
   when the scan cannot answer), with photos in each list, and saves a state file.
3. Runs finalize, then adds photos with the same names as the first round and finalizes again;
   then undoes the second finalize and compares the tree with the one before it.
4. Hashes every file before and after with SHA-256 and proves that each input file exists exactly
   once in the result, unchanged; listed photos sit in their list's subfolder, unlisted files
   stay where they were, and the only new files are rating sidecars of the exact form.

Exit status 0 when all holds; 1 with the failures listed otherwise.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from collections import Counter
from pathlib import Path

SUBFOLDERS = ("1_淘汰废片", "2_备选", "3_精选")  # rejects, candidates, picks
RATINGS = {"1_淘汰废片": None, "2_备选": 3, "3_精选": 5}
STATE_FILE = ".quenvo_state.json"
JOURNAL = ".quenvo_filing.json"  # the filing journal: finalize's record for undo_finalize
IMAGE_EXTS = (".jpg", ".jpeg")
RAW_SUFFIXES = (".CR3", ".CR2", ".NEF", ".DNG")
UNLISTED = "IMG_0004.JPG"  # the photo no list names; it must stay where it is


def rating_sidecar(rating):
    return (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">\n'
        ' <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">\n'
        '  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" '
        f'xmp:Rating="{rating}"/>\n'
        ' </rdf:RDF>\n'
        '</x:xmpmeta>\n'
        '<?xpacket end="w"?>'
    ).encode("utf-8")


def jpeg_bytes(seed, label):
    """A real baseline JPEG with a pattern of its own; a tagged stand-in without cjpeg."""
    width, height = 320, 240
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            v = (x * (seed % 7 + 1) + y * (seed % 5 + 2) + seed * 37) % 256
            pixels += bytes((v, (v * 3 + y) % 256, (255 - v + x) % 256))
    ppm = b"P6 %d %d 255\n" % (width, height) + bytes(pixels)
    cjpeg = shutil.which("cjpeg")
    if cjpeg:
        done = subprocess.run([cjpeg, "-quality", "85"], input=ppm, capture_output=True, check=True)
        # A comment marker keeps every file unique even if two patterns coincide.
        return done.stdout[:2] + b"\xff\xfe" + (len(label) + 2).to_bytes(2, "big") + label.encode() + done.stdout[2:]
    return b"\xff\xd8\xff\xfe" + label.encode() + b"\xff\xd9"


def write(path, data):
    """Creates a file of the shoot; one left from an earlier round is kept, not replaced."""
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists():
        path.write_bytes(data)


def fixture_shoot(shoot, round_no):
    """Fills `shoot` from the shared fixture generator; False when it cannot run here."""
    script = Path(__file__).resolve().parent / "fixtures" / "make_shoot.py"
    if not script.exists():
        return False
    staging = shoot.parent / f"generated-{round_no}"
    command = [sys.executable, str(script), str(staging), "--count", "10", "--size", "640",
               "--raw-pairs", "2", "--sidecars", "--seed", str(round_no * 10 + 1),
               "--manifest", str(shoot.parent / f"manifest-{round_no}.json"), "--jobs", "2"]
    try:
        done = subprocess.run(command, capture_output=True, timeout=600)
    except (OSError, subprocess.TimeoutExpired):
        return False
    if done.returncode != 0:
        print(f"make_shoot.py failed, using plain generated files: {done.stderr.decode()[-300:]}")
        return False
    for path in sorted(staging.iterdir()):
        if path.is_file():
            write(shoot / path.name, path.read_bytes())
    shutil.rmtree(staging)
    return True


def make_round(shoot, round_no):
    """The same names in every round; the content differs by round."""
    tag = f"round {round_no}"
    if not fixture_shoot(shoot, round_no):
        for i in range(1, 7):
            write(shoot / f"IMG_{i:04d}.JPG", jpeg_bytes(i + 10 * round_no, f"{tag} IMG_{i:04d}.JPG"))
        write(shoot / "IMG_0002.CR3", f"{tag} raw of IMG_0002".encode())
        write(shoot / "IMG_0003.xmp", f"{tag} own sidecar of IMG_0003".encode())
        write(shoot / "IMG_0005.CR3", f"{tag} raw of IMG_0005".encode())
        write(shoot / "IMG_0005.xmp", f"{tag} shared sidecar of IMG_0005".encode())
    # A subfolder with a photo named like one of the main folder: RAW, sidecar and all.
    day2 = shoot / "第二天"
    write(day2 / "IMG_0001.JPG", jpeg_bytes(100 + round_no, f"{tag} day2 IMG_0001.JPG"))
    write(day2 / "IMG_0001.CR3", f"{tag} day2 raw of IMG_0001".encode())
    write(day2 / "IMG_0001.xmp", f"{tag} day2 sidecar of IMG_0001".encode())
    write(day2 / "DSC0007.JPG", jpeg_bytes(200 + round_no, f"{tag} day2 DSC0007.JPG"))


def hash_tree(root):
    """{relative path: sha256} of every regular file under root."""
    tree = {}
    for path in sorted(root.rglob("*")):
        if path.is_file() and not path.is_symlink():
            tree[path.relative_to(root).as_posix()] = hashlib.sha256(path.read_bytes()).hexdigest()
    return tree


def cli(quenvo, command, args, env):
    done = subprocess.run([quenvo, command, json.dumps(args, ensure_ascii=False)],
                          capture_output=True, env=env, timeout=600)
    return done.returncode, json.loads(done.stdout.decode("utf-8"))


def photos_from_scan(quenvo, shoot, env):
    code, answer = cli(quenvo, "scan_folder", {"folder": str(shoot)}, env)
    if code != 0 or not isinstance(answer, dict):
        return None
    photos = [p for g in answer.get("groups", []) for p in g.get("photos", []) + g.get("culled", [])]
    photos += answer.get("rejected", [])
    return [{"path": p["path"], "raw_path": p.get("raw_path")} for p in photos]


def photos_from_files(shoot):
    """The scan's pairing, done by hand: an image with the RAW file of the same stem."""
    photos = []
    for path in sorted(shoot.rglob("*")):
        if not path.is_file() or path.suffix.lower() not in IMAGE_EXTS:
            continue
        raws = [path.with_suffix(s) for s in RAW_SUFFIXES if path.with_suffix(s).exists()]
        photos.append({"path": str(path), "raw_path": str(raws[0]) if raws else None})
    return photos


def not_filed_yet(shoot, photos):
    filed = tuple(str(shoot / s) + "/" for s in SUBFOLDERS)
    return [p for p in photos if not p["path"].startswith(filed)]


def run_round(quenvo, shoot, env, round_no, failures):
    failures_before = len(failures)
    before = hash_tree(shoot)
    photos = photos_from_scan(quenvo, shoot, env)
    source = "scan_folder"
    if not photos:
        photos, source = photos_from_files(shoot), "the files (scan_folder gave no photos)"
    photos = sorted(not_filed_yet(shoot, photos), key=lambda p: p["path"])
    # One photo is kept back to show that unlisted files stay; the rest go round-robin.
    unlisted = [p for p in photos if p["path"] == str(shoot / UNLISTED)]
    listed = [p for p in photos if p not in unlisted]
    lists = {"rejects": listed[0::3], "candidates": listed[1::3], "picks": listed[2::3]}
    for name, listed in lists.items():
        if not listed:
            failures.append(f"round {round_no}: list {name} is empty; the shoot is too small")

    save_code, _ = cli(quenvo, "save_session", {"folder": str(shoot), "data": '{"picks":[]}'}, env)
    if save_code != 0 or not (shoot / STATE_FILE).exists():
        failures.append(f"round {round_no}: save_session wrote no state file")
    state_hash = hash_tree(shoot).get(STATE_FILE)
    before_filing = {p: d for p, d in hash_tree(shoot).items() if p != JOURNAL}

    code, counts = cli(quenvo, "finalize", {"folder": str(shoot), **lists}, env)
    if code != 0:
        failures.append(f"round {round_no}: finalize answered {counts!r}")
        return
    expected_counts = {name: len(listed) for name, listed in lists.items()}
    expected_counts["not_filed"] = []  # every photo filed
    # The picks at their new paths, for an export after filing: one each, in the picks folder.
    filed_picks = counts.pop("filed_picks", []) if isinstance(counts, dict) else []
    if len(filed_picks) != len(lists["picks"]) or not all(
        Path(p["path"]).parent.name == "3_精选" and Path(p["path"]).is_file() for p in filed_picks
    ):
        failures.append(f"round {round_no}: filed picks {filed_picks!r}")
    if counts != expected_counts:
        failures.append(f"round {round_no}: counts {counts} instead of {expected_counts}")
    if (shoot / STATE_FILE).exists():
        failures.append(f"round {round_no}: the state file is still there")
    after = hash_tree(shoot)

    # Each input file exactly once, unchanged. The state file is meant to go, and rating
    # sidecars of an earlier round are alike by design, so neither is counted as an input.
    sidecar_digests = {hashlib.sha256(rating_sidecar(r)).hexdigest(): r for r in (3, 5)}
    inputs = {path: digest for path, digest in before.items()
              if path not in (STATE_FILE, JOURNAL) and digest not in sidecar_digests}
    # (Two inputs with equal bytes must then be there twice: the counts of each content match.)
    found = Counter(after.values())
    expected = Counter(inputs.values())
    for path, digest in inputs.items():
        if found[digest] != expected[digest]:
            failures.append(f"round {round_no}: {path} is there {found[digest]} times afterwards, "
                            f"not {expected[digest]}")
    # Everything else is a rating sidecar of the exact form in the candidates or picks folder.
    input_digests = set(inputs.values()) | {state_hash}
    new_files = {p: d for p, d in after.items()
                 if p != JOURNAL and d not in input_digests and before.get(p) != d}
    for path, digest in new_files.items():
        folder = path.split("/")[0]
        if sidecar_digests.get(digest) != RATINGS.get(folder) or not path.endswith(".xmp"):
            failures.append(f"round {round_no}: unexpected new file {path}")

    # Listed photos' main files moved into their subfolder; unlisted ones stayed.
    where = {digest: path for path, digest in after.items()}
    for (name, listed), folder in zip(lists.items(), SUBFOLDERS):
        for photo in listed:
            digest = before[Path(photo["path"]).relative_to(shoot).as_posix()]
            went = where.get(digest, "nowhere (lost)")
            if not went.startswith(folder + "/"):
                failures.append(f"round {round_no}: {photo['path']} went to {went}, not {folder}")
    for photo in unlisted:
        relative = Path(photo["path"]).relative_to(shoot).as_posix()
        if after.get(relative) != before[relative]:
            failures.append(f"round {round_no}: unlisted {relative} did not stay in place")

    if len(failures) == failures_before:
        print(f"round {round_no}: lists from {source}; {len(inputs)} input files, each exactly once "
              f"and unchanged afterwards; {len(new_files)} rating sidecars written; counts {counts}")
    return before_filing


def undo_round(quenvo, shoot, env, before_filing, failures):
    """undo_finalize puts back the tree as it was before the last finalize, state file included."""
    code, answer = cli(quenvo, "undo_finalize", {"folder": str(shoot)}, env)
    if code != 0 or not isinstance(answer, dict) or answer.get("kept") != []:
        failures.append(f"undo: answered {answer!r}")
        return
    after = hash_tree(shoot)
    if after != before_filing:
        for path in sorted(set(after) | set(before_filing)):
            if after.get(path) != before_filing.get(path):
                failures.append(f"undo: {path} differs from before the second finalize")
    else:
        print(f"undo: {answer['restored']} files back, the tree as before the second finalize")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    quenvo = os.path.abspath(sys.argv[1])
    work = Path(tempfile.mkdtemp(prefix="quenvo-filing-"))
    env = dict(os.environ, XDG_CACHE_HOME=str(work / "cache"))
    failures = []
    try:
        shoot = work / "shoot 婚礼"
        make_round(shoot, 1)
        run_round(quenvo, shoot, env, 1, failures)
        make_round(shoot, 2)  # same names again: they must take suffixes, replacing nothing
        before_second = run_round(quenvo, shoot, env, 2, failures)
        suffixed = [p for p in hash_tree(shoot) if "_1." in p.split("/")[-1]]
        if not suffixed:
            failures.append("the second round stored no file under a _1 suffix")
        if before_second is not None:
            undo_round(quenvo, shoot, env, before_second, failures)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if not failures:
        print("filing round trip: every input byte accounted for")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
