"""Named hostile cases for the torture run (scripts/torture.py), each run once
per pass before the seeded rounds: the Source named through --driver lines and
temporary-file names, NTFS damage that makes output grow or lie (sparse
streams, stale index entries), and content that makes carving amplify (a
header in every sector, a streaming ZIP). Each asserts what must hold whatever
the damage: the Source's hash is unchanged, the Destination is bounded by the
data present, the scan time grows linearly with the Source, and a recovery
counts no file it did not write.
"""
import hashlib
import os
import re
import shutil
import struct
import sys
import subprocess
import tempfile
import time

SECTOR = 512
# The Destination may hold more than the Source (a file found twice, the
# report), but not without bound.
DESTINATION_FACTOR = 3
# A scan of four times the data may take four times as long, and some more for
# the noise of a loaded machine, but never the square.
LINEAR_FACTOR = 8


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def allocated_bytes(folder):
    total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            total += os.lstat(os.path.join(root, name)).st_blocks * 512
    return total


def written_files(folder, report):
    count = 0
    for root, _, files in os.walk(folder):
        for name in files:
            if os.path.join(root, name) != report:
                count += 1
    return count


def recovered_count(err):
    m = re.search(r"Recovered ([\d,.]+) of ([\d,.]+) selected files", err)
    return int(re.sub(r"\D", "", m.group(1))) if m else None


class Hostile:
    """Runs tvx in one folder and files what breaks a rule as a finding."""

    def __init__(self, make_round, folder):
        self.folder = folder
        self.r = make_round(folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, args):
        out = self.r.run(args, allowed={0, 1, 2, 3})
        return out or "", self.r.status

    def finding(self, args, why):
        self.r.report(args, why, "")

    def source_kept(self, source, before, args):
        if digest(source) != before:
            self.finding(args, "the Source changed")

    def recover_bounded(self, source, args, out):
        """Recovers with args into out; the Destination stays bounded and the
        count names only files that were written. A recovery that outgrows its
        bound is stopped there, so that a regression fills no disk."""
        env = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC")
        command = [self.r.tvx, "--quiet", "--yes"] + args + ["--to", out]
        folder = os.path.join(self.folder, out)
        size = os.path.getsize(source)
        bound = DESTINATION_FACTOR * size + (1 << 20)
        with tempfile.TemporaryFile() as said, tempfile.TemporaryFile() as printed:
            running = subprocess.Popen(command, cwd=self.folder, env=env, stdout=printed, stderr=said)
            start = time.monotonic()
            while running.poll() is None:
                time.sleep(0.2)
                grown = allocated_bytes(folder) if os.path.isdir(folder) else 0
                if grown > bound or time.monotonic() - start > 600:
                    running.kill()
                    running.wait()
                    self.finding(command, "the Destination grew to %d bytes for a Source of %d, or the recovery hung"
                                 % (grown, size))
                    shutil.rmtree(folder, ignore_errors=True)
                    return
            said.seek(0)
            printed.seek(0)
            err = said.read().decode("utf-8", "replace")
            lines = printed.read().decode("utf-8", "replace").splitlines()
        if running.returncode not in (0, 1, 3):
            self.finding(command, "exit status %d" % running.returncode)
            return
        if not os.path.isdir(folder):
            return
        if allocated_bytes(folder) > bound:
            self.finding(command, "the Destination holds %d bytes for a Source of %d" % (allocated_bytes(folder), size))
        counted = recovered_count(err)
        report = os.path.join(self.folder, lines[1]) if len(lines) > 1 else ""
        if counted is not None and counted > written_files(folder, report):
            self.finding(command, "%d files counted, %d written" % (counted, written_files(folder, report)))


# --- the Source by every name -------------------------------------------------

def driver_lines(h, image):
    source = h.path("src.img")
    with open(image, "rb") as f, open(source, "wb") as g:
        g.write(f.read())
    before = digest(source)
    file_line = "id=%s|type=file" % source
    jbod = "id=J|type=jbod|components=%s" % source
    cases = [
        ["--driver", file_line, "save-raw", source, source, "--size", "4096"],
        ["--driver", jbod, "clone", "J", source, "--dest-start", "8"],
        ["--driver", jbod, "save-raw", "J", source, "--size", "4096"],
    ]
    for args in cases:
        h.run(args)
        if h.r.status == 0:
            h.finding(args, "a write onto the Source was accepted")
        h.source_kept(source, before, args)
    # Two lines with one id are a usage error whatever the command.
    args = ["--driver", "id=D|type=file", "--driver", "id=D|type=file", "sources", h.folder]
    h.run(args)
    if h.r.status != 2:
        h.finding(args, "a repeated driver id was not refused")


def temp_files(h, image):
    """A clone's map is written beside its final name; no file already there is
    replaced, whatever it is or points at."""
    source = h.path("disk.map.new")
    with open(image, "rb") as f, open(source, "wb") as g:
        g.write(f.read())
    before = digest(source)
    os.symlink(source, h.path("link.map.new"))
    with open(h.path("notes.map.new"), "w") as f:
        f.write("notes\n")
    notes = digest(h.path("notes.map.new"))
    for map_name, copy in (("disk.map", "c1.img"), ("link.map", "c2.img"), ("notes.map", "c3.img")):
        args = ["clone", source, h.path(copy), "--map", h.path(map_name)]
        h.run(args)
        h.source_kept(source, before, args)
    if digest(h.path("notes.map.new")) != notes:
        h.finding(["clone", "--map", "notes.map"], "an unrelated file was replaced by the map")


# --- NTFS damage that makes output grow or lie --------------------------------

def ntfs_output(h, image):
    source = h.path("ntfs.img")
    with open(image, "rb") as f:
        data = bytearray(f.read())
    stale_index(data)
    with open(source, "wb") as f:
        f.write(data)
    before = digest(source)
    scan, _ = h.run(["scan", source])
    for fs in [int(m.group(1)) for m in re.finditer(r"^(\d+)\s+\S", scan, re.M)][:2]:
        for extra in ([], ["--no-filter"]):
            out = "ntfs-out%d%s" % (fs, "-all" if extra else "")
            h.recover_bounded(source, ["recover", source, "--fs", str(fs)] + extra, out)
    h.source_kept(source, before, ["(ntfs output)"])


def stale_index(data):
    """Every INDX record's first entry points at its record with another
    sequence number: the entry names a file that was deleted and whose record
    was reused. The update sequence array is kept, so the records still read."""
    for at in range(0, len(data) - 4096, 4096):
        if data[at:at + 4] != b"INDX":
            continue
        node = at + 24
        first = node + struct.unpack_from("<I", data, node)[0]
        if first + 16 > at + 4096 or (first - at) % SECTOR >= SECTOR - 8:
            continue
        sequence = struct.unpack_from("<H", data, first + 6)[0]
        struct.pack_into("<H", data, first + 6, (sequence + 7) & 0xFFFF)


# --- carving amplifiers ---------------------------------------------------------

def prose(size):
    words = b"the quick brown fox jumps over the lazy dog while the night is young "
    return (words * (size // len(words) + 1))[:size]


def header_every_sector(header, mib, filler=b""):
    """header at the start of every sector, over filler (zeros when empty)."""
    size = mib << 20
    data = bytearray(filler[:size] if filler else bytes(size))
    for at in range(0, size, SECTOR):
        data[at:at + len(header)] = header
    return bytes(data)


def unclosed_pages(mib):
    return header_every_sector(b"<html><body>", mib, prose(mib << 20))


def atom_every_sector(mib):
    # An "ftyp" atom of one sector: from any of them the atoms run to the end.
    return header_every_sector(b"\0\0\x02\0ftypisom\0\0\0\0isom", mib)


def riff_every_sector(mib):
    return header_every_sector(b"RIFF" + struct.pack("<I", (2 << 20) - 8) + b"WAVEfmt ", mib)


def streaming_zip(mib):
    """A ZIP as a streaming zipper writes it (zip to a pipe): every entry's
    sizes in a data descriptor after its data."""
    folder = tempfile.mkdtemp(prefix="zip-")
    try:
        names = []
        for i in range((mib << 20) // 8192):
            name = "entry%05d.txt" % i
            with open(os.path.join(folder, name), "wb") as f:
                f.write(prose(8192 - 64))
            names.append(name)
        with open(os.path.join(folder, "names"), "w") as f:
            f.write("\n".join(names) + "\n")
        done = subprocess.run("zip -q -0 -X - -@ <names | cat", shell=True, cwd=folder, capture_output=True,
                              check=True)
        return done.stdout
    finally:
        shutil.rmtree(folder, ignore_errors=True)


AMPLIFIERS = [("html", unclosed_pages), ("mov", atom_every_sector), ("riff", riff_every_sector),
              ("zip", streaming_zip)]


def carving(h, _image, small=16, large=64):
    for name, make in AMPLIFIERS:
        seconds = {}
        for mib in (small, large):
            source = h.path("%s-%d.img" % (name, mib))
            with open(source, "wb") as f:
                f.write(make(mib))
            before = digest(source)
            start = time.monotonic()
            h.run(["scan", source, "--save", h.path("%s-%d.scan" % (name, mib))])
            seconds[mib] = time.monotonic() - start
            h.source_kept(source, before, ["scan", source])
            if mib == small:
                h.recover_bounded(source, ["recover", source, "--load", h.path("%s-%d.scan" % (name, mib)),
                                           "--fs", "found"], "%s-out" % name)
            os.remove(source)
        print("torture: carving case %s: %d MiB in %.2f s, %d MiB in %.2f s" %
              (name, small, seconds[small], large, seconds[large]), file=sys.stderr)
        if seconds[large] > LINEAR_FACTOR * max(seconds[small], 0.5):
            h.finding(["scan", name], "%d MiB scanned in %.1f s, %d MiB in %.1f s: not linear" %
                      (small, seconds[small], large, seconds[large]))


CASES = [("driver-lines", driver_lines, "ntfs"), ("temp-files", temp_files, "fat16"),
         ("ntfs-output", ntfs_output, "ntfs"), ("carving", carving, "fat16")]


def run_hostile(make_round, work, images):
    """Runs every named case once in its own folder under work."""
    for name, case, image in CASES:
        folder = os.path.join(work, "hostile-" + name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        case(Hostile(lambda f, n=name: make_round(f, n), folder), images[image])
