"""The drives panel's Advanced menu under Xvfb: a RAID5 defined in the driver
editor, scanned and recovered; a RAID5 of another layout found by the editor's
Detect; a range saved to an image and restored onto a scratch image; the
restores that would change the Source or a mounted device refused; bad input in
the editor and the range dialog named and kept."""
import hashlib
import os
import subprocess

from gui_driver import (FIXTURES, App, check, click, deep_scan, done_dialog, field, find, find_all,
                        find_editable, hash_tree, message_text, press, tree_menu_item, type_into, wait_for)

BLOCK = 65536


def raid5_members(ws):
    """The FAT32 disk of the fixtures striped over three member files with
    rotating parity, in a folder of the home folder. The layout of
    make_members.sh (left-asymmetric: the parity of stripe 0 on the last
    member, one member to the left per stripe; random bytes for parity, so a
    reader that strays onto them is caught), written in one pass."""
    image, work = ws.fat_disk("whole")
    folder = os.path.join(ws.home, "raid")
    os.makedirs(folder)
    paths = [os.path.join(folder, "m%d" % i) for i in range(3)]
    with open(image, "rb") as source:
        data = source.read()
    os.remove(image)
    stripe_bytes = BLOCK * (len(paths) - 1)
    check(len(data) % stripe_bytes == 0, "the disk fills whole stripes")
    members = [open(p, "wb") for p in paths]
    try:
        blocks = iter(data[i:i + BLOCK] for i in range(0, len(data), BLOCK))
        for stripe in range(len(data) // stripe_bytes):
            parity = len(paths) - 1 - stripe % len(paths)
            for index, member in enumerate(members):
                member.write(os.urandom(BLOCK) if index == parity else next(blocks))
    finally:
        for member in members:
            member.close()
    return paths, work


def fake_machine(ws):
    """A system root with one disk whose partition is mounted: the panel lists
    it, and nothing may be restored onto it."""
    root = os.path.join(ws.dir, "root")
    files = {
        "sys/block/sdz/size": "2048\n", "sys/block/sdz/dev": "8:0\n", "sys/block/sdz/removable": "0\n",
        "sys/block/sdz/device/model": "Scratch Disk\n",
        "sys/block/sdz/sdz1/size": "1024\n", "sys/block/sdz/sdz1/partition": "1\n",
        "sys/block/sdz/sdz1/dev": "8:1\n",
        "proc/self/mounts": "%s/dev/sdz1 %s/mnt vfat rw 0 0\n" % (root, root),
    }
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    for d in ("dev", "mnt", "run/udev/data", "sys/class/block"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    for node, size in (("sdz", 2048 * 512), ("sdz1", 1024 * 512)):
        with open(os.path.join(root, "dev", node), "wb") as f:
            f.write(bytes(size))
    return root


def advanced(app, window, *items):
    """Opens the Advanced menu and walks its items (a submenu, then its item)."""
    press(window, "Advanced")
    for name in items:
        item = wait_for(lambda: popup_item(app, name), "the Advanced menu's '%s'" % name)
        click(item, name)


def popup_item(app, name):
    """An item of a popped-up menu: a plain item, or one that opens a submenu."""
    for child in app.app.children:
        try:
            if child.roleName == "window" and child.showing:
                item = find(child, "menu item", name=name) or find(child, "menu", name=name)
                if item:
                    return item
        except Exception:
            continue
    return None


def select_row(window, prefix=None, contains=None):
    cell = wait_for(lambda: find(window, "table cell", prefix=prefix, contains=contains),
                    "the row '%s'" % (prefix or contains))
    x, y = cell.position
    if x >= 0 and y >= 0:
        cell.click()
    else:  # scrolled out of sight: selected as a screen reader selects it
        row = cell if cell.parent.roleName != "table cell" else cell.parent
        row.parent.querySelection().selectChild(row.indexInParent)
    return cell


def expand(window, prefix):
    row = wait_for(lambda: find(window, "table cell", prefix=prefix), "the row '%s'" % prefix)
    row.doActionNamed("expand or contract")


def form_message(window, text):
    """The text the dialog shows under its fields, once it says text."""
    return wait_for(lambda: text in message_text(window) and message_text(window), "the message '%s'" % text)


def choose_combo(app, combo, item_name):
    click(combo, "the type choice")
    item = wait_for(lambda: tree_menu_item(app, item_name), "the choice '%s'" % item_name)
    click(item, item_name)


def save_in_chooser(app, title, path):
    chooser = app.window(title, role="file chooser")
    type_into(wait_for(lambda: find_editable(chooser), "the chooser's name entry"), path)
    for name in ("Save", "Open"):
        found = find(chooser, "push button", name=name)
        if found:
            click(found, name)
            return
    raise AssertionError("no Save or Open in the chooser")


def open_in_chooser(app, title, path):
    from dogtail import rawinput
    import pyatspi
    chooser = app.window(title, role="file chooser")
    # Typed before the chooser has the focus, the "/" would go to the menu
    # that opened it, which is already gone.
    wait_for(lambda: chooser.getState().contains(pyatspi.STATE_ACTIVE), "the chooser to have the focus")
    rawinput.typeText("/")  # a "/" opens the chooser's location entry
    location = wait_for(lambda: find_editable(chooser), "the location entry")
    type_into(location, path)
    location.doActionNamed("activate")


def define_raid5(app, wizard, members):
    """The driver editor: first the faults it must name, then the RAID5."""
    advanced(app, wizard, "Software Drivers", "New")
    editor = app.window("Driver Editor")
    check(field(editor, "ID").text == "driver1", "a new driver is proposed the first free ID")
    type_into(field(editor, "ID"), "array")
    choose_combo(app, wait_for(lambda: find(editor, "combo box", name="Type"), "the type choice"), "RAID5 Driver")
    check(field(editor, "Block Size").sensitive and not field(editor, "Offset").sensitive,
          "RAID5 asks for the block size and not for a range")

    # The first member through the component chooser, as a person picks it.
    press(editor, "Add Component")
    chooser = app.window("Select Component")
    expand(chooser, os.path.dirname(os.path.dirname(members[0])) + " ")
    expand(chooser, "raid ")
    select_row(chooser, prefix="m0 ")
    app.shot("40-select-component")
    press(chooser, "OK")
    app.gone("Select Component")
    components = field(editor, "Component IDs")
    check(components.text == members[0], "the chosen component is filled in: " + components.text)

    # Bad input: each is named, the editor stays, and no driver is made.
    bad = [
        (members[0], str(BLOCK), "wrong number of components"),
        (", ".join(members), "0", "blockSize: 0 is not a power of two"),
        (", ".join(members), "-512", "Block Size cannot be negative"),
        (", ".join(members + [os.path.join(os.path.dirname(members[0]), "missing")]), str(BLOCK), "missing"),
    ]
    for listed, block, said in bad:
        type_into(components, listed)
        type_into(field(editor, "Block Size"), block)
        press(editor, "OK")
        wait_for(lambda: said in refusal(app, editor), "a refusal naming '%s'" % said)
        error = find_window(app, "Error")
        if error:
            app.shot("41-driver-editor-refusal")
            press(error, "Close")
        check(app.window("Driver Editor"), "the editor stays open")

    type_into(components, ", ".join(members))
    type_into(field(editor, "Block Size"), str(BLOCK))
    app.shot("42-driver-editor")
    press(editor, "OK")
    app.gone("Driver Editor")


def find_window(app, name):
    for child in app.app.children:
        try:
            if child.name == name and child.showing:
                return child
        except Exception:
            continue
    return None


def refusal(app, editor):
    """What the editor or the error message over it says."""
    error = find_window(app, "Error")
    return message_text(error) if error else message_text(editor)


def recover_everything(app, target, tick_root=True):
    """The browser: tick the root (or keep the ticks), recover into target."""
    frame = app.window("Tolvex", role="frame")
    if tick_root:
        folders = wait_for(lambda: find(frame, "tree table", name="Folders"), "the folder tree")
        root = [c for c in find_all(folders, "table cell") if c.name][0]
        root.click(button=3)
        click(wait_for(lambda: tree_menu_item(app, "Check"), "Check"), "Check")
    press(frame, "Recover")
    chooser = app.window("Select Destination Folder")
    type_into(wait_for(lambda: find_editable(chooser), "the chooser's name entry"), target)
    press(chooser, "Open")
    press(app.window("Information"), "Recover")
    press(wait_for(lambda: done_dialog(app), "the closing message", timeout=120), "OK")
    return frame


def complete(app):
    done = app.window("Information")
    check("Complete" in message_text(done), "the copy ends with Complete: " + message_text(done))
    press(done, "Close")


def raid5_and_raw_data(ws):
    members, work = raid5_members(ws)
    with open(os.path.join(ws.home, "plain.img"), "wb") as f:
        plain = os.urandom(1 << 20)
        f.write(plain)
    scratch = os.path.join(ws.home, "scratch.img")
    with open(scratch, "wb") as f:
        f.write(bytes(1 << 20))
    root = fake_machine(ws)
    member_bytes = [open(m, "rb").read() for m in members]
    app = App(ws.binary, ws.env(TOLVEX_SYSTEM_ROOT=root), ["dbg=null"], ws.shots)
    try:
        wizard = app.window("Select Source")
        define_raid5(app, wizard, members)
        select_row(wizard, contains="RAID5")
        advanced(app, wizard, "Information")
        info = app.window("Information")
        check("array" in message_text(info) and ", ".join(members) in message_text(info),
              "Information names the driver and its components: " + message_text(info))
        app.shot("43-driver-information")
        press(info, "Close")
        wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "Next for the driver")
        press(wizard, "Next")
        deep_scan(app)
        select = app.window("Select Partition")
        wait_for(lambda: find(select, "table cell", name="FAT32 File System"), "the FAT32 row").click()
        press(select, "Next")
        press(app.window("Information"), "Close")
        target = os.path.join(ws.out, "FromRaid")
        frame = recover_everything(app, target)
        expected = hash_tree(os.path.join(work, "src"))
        got = hash_tree(target)
        check(expected and all(got.get(p) == d for p, d in expected.items()),
              "the files on the RAID5 come back by hash")

        # Back to the drives: now the RAID5 is the Source.
        press(frame, "Wizard")
        wizard = app.window("Select Source")
        expand(wizard, ws.home + " ")
        expand(wizard, "raid ")
        select_row(wizard, prefix="m1 ")
        advanced(app, wizard, "Restore Raw Data")
        error = app.window("Error")
        check("Source" in message_text(error), "a member of the Source is refused: " + message_text(error))
        app.shot("44-restore-onto-source")
        press(error, "Close")

        select_row(wizard, prefix="Scratch Disk")
        advanced(app, wizard, "Restore Raw Data")
        error = app.window("Error")
        check("mounted" in message_text(error) and "/mnt" in message_text(error),
              "a disk with a mounted partition is refused: " + message_text(error))
        app.shot("45-restore-onto-mounted")
        press(error, "Close")

        # Save Raw Data: bad ranges are named, then a range is saved.
        select_row(wizard, prefix="plain.img ")
        advanced(app, wizard, "Save Raw Data")
        ranges = app.window("Save Raw Data", role="dialog")
        check(field(ranges, "Size").text.replace(",", "") == str(1 << 20), "the size proposed is the whole image")
        for offset, size, said in [("2000000", "4096", "past the end"), ("0", "-5", "cannot be negative"),
                                   ("0", "0", "greater than 0")]:
            type_into(field(ranges, "Offset"), offset)
            type_into(field(ranges, "Size"), size)
            press(ranges, "OK")
            form_message(ranges, said)
        app.shot("46-save-raw-data-refusal")
        type_into(field(ranges, "Offset"), "4096")
        type_into(field(ranges, "Size"), "65536")
        press(ranges, "OK")
        saved = os.path.join(ws.out, "range.img")
        save_in_chooser(app, "Save Raw Data", saved)
        complete(app)
        with open(saved, "rb") as f:
            check(f.read() == plain[4096:4096 + 65536], "the saved image is that byte range")

        # Restore it into the scratch image, 8 KiB in.
        select_row(wizard, prefix="scratch.img ")
        advanced(app, wizard, "Restore Raw Data")
        open_in_chooser(app, "Restore Raw Data", saved)
        ranges = app.window("Restore Raw Data", role="dialog")
        type_into(field(ranges, "Offset"), "8192")
        app.shot("47-restore-raw-data")
        press(ranges, "OK")
        warning = app.window("Warning")
        check("Data on this drive will be lost" in message_text(warning), "the restore warns first")
        press(warning, "Yes")
        complete(app)
        with open(scratch, "rb") as f:
            data = f.read()
        check(data[8192:8192 + 65536] == plain[4096:4096 + 65536], "the range is restored at the offset")
        check(data[:8192] == bytes(8192) and data[8192 + 65536:] == bytes(len(data) - 8192 - 65536),
              "nothing around the range is written")
        check([open(m, "rb").read() for m in members] == member_bytes, "the Source's members are unchanged")

        # Create Directory in the home folder: a name with "/" is refused.
        select_row(wizard, prefix=ws.home + " ")
        advanced(app, wizard, "Create Directory")
        ask = app.window("Create Directory")
        type_into(field(ask, "Name"), "a/b")
        press(ask, "OK")
        form_message(ask, "cannot contain")
        app.shot("48-create-directory")
        type_into(field(ask, "Name"), "made")
        press(ask, "OK")
        app.gone("Create Directory")
        check(os.path.isdir(os.path.join(ws.home, "made")) and not os.path.exists(os.path.join(ws.home, "a")),
              "only the accepted directory is made")
        wait_for(lambda: find(wizard, "table cell", prefix="made "), "the new directory's row")
    finally:
        app.kill()


def driver_rows(wizard):
    """The labels of the panel's virtual-driver rows of the range type."""
    return [c.name for c in find_all(wizard, "table cell") if "Range Driver" in (c.name or "")]


def information_text(app, wizard):
    advanced(app, wizard, "Information")
    info = app.window("Information")
    text = message_text(info)
    press(info, "Close")
    app.gone("Information")
    return text


def edit_and_remove_driver(ws):
    """The driver editor's Edit changes a driver in place, or adds one when its
    ID is changed to a new one; Remove takes away only the selected driver."""
    plain = os.path.join(ws.home, "plain.img")
    with open(plain, "wb") as f:
        f.write(bytes(1 << 20))
    app = App(ws.binary, ws.env(), ["dbg=null"], ws.shots)
    try:
        wizard = app.window("Select Source")
        advanced(app, wizard, "Software Drivers", "New")
        editor = app.window("Driver Editor")
        type_into(field(editor, "ID"), "part")
        choose_combo(app, wait_for(lambda: find(editor, "combo box", name="Type"), "the type choice"), "Range Driver")
        type_into(field(editor, "Component IDs"), plain)
        type_into(field(editor, "Offset"), "4096")
        type_into(field(editor, "Size"), "65536")
        press(editor, "OK")
        app.gone("Driver Editor")
        wait_for(lambda: len(driver_rows(wizard)) == 1, "the new driver's row")

        # Edit with the same ID: the driver is changed where it stands.
        select_row(wizard, contains="Range Driver")
        advanced(app, wizard, "Software Drivers", "Edit")
        editor = app.window("Driver Editor")
        check(field(editor, "ID").text == "part" and field(editor, "Component IDs").text == plain,
              "the editor opens with the driver's values")
        check(field(editor, "Size").text.replace(",", "") == "65536", "the editor shows the range size")
        type_into(field(editor, "Size"), "8192")
        app.shot("49-driver-edit")
        press(editor, "OK")
        app.gone("Driver Editor")
        wait_for(lambda: len(driver_rows(wizard)) == 1, "one driver after the edit")
        select_row(wizard, contains="(part)")
        text = information_text(app, wizard)
        check("Range Size: 8192" in text and "Range Offset: 4096" in text, "the edit is kept: " + text)

        # Edit to a new ID: the driver under the old one stays.
        advanced(app, wizard, "Software Drivers", "Edit")
        editor = app.window("Driver Editor")
        type_into(field(editor, "ID"), "part2")
        press(editor, "OK")
        app.gone("Driver Editor")
        wait_for(lambda: len(driver_rows(wizard)) == 2, "a second driver under the new ID")

        # Remove: only the selected driver goes.
        select_row(wizard, contains="(part2)")
        advanced(app, wizard, "Software Drivers", "Remove")
        wait_for(lambda: len(driver_rows(wizard)) == 1, "one driver after Remove")
        rows = driver_rows(wizard)
        check("(part)" in rows[0], "the driver not selected stays: %s" % rows)
        select_row(wizard, contains="(part)")
        advanced(app, wizard, "Software Drivers", "Remove")
        wait_for(lambda: not driver_rows(wizard), "no driver after the second Remove")
        app.shot("50-driver-removed")
    finally:
        app.kill()


def fat32_volume(ws, name):
    """A FAT32 volume whose folders and files reach every block of a set cut
    from it, so only the right arrangement lines its links up; with the hash
    of every file by its path."""
    image = os.path.join(ws.dir, name + ".img")
    data = os.path.join(ws.dir, "f.bin")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(["truncate", "-s", "36M", image], check=True)
    subprocess.run(["/usr/sbin/mkfs.fat", "-F", "32", "-s", "1", "-n", "RAIDSET", image], check=True,
                   stdout=subprocess.DEVNULL)
    hashes = {}
    for i in range(10, 90):
        content = os.urandom(400000)
        with open(data, "wb") as f:
            f.write(content)
        subprocess.run(["mmd", "-i", image, "::/D%d" % i], check=True, env=env)
        subprocess.run(["mcopy", "-i", image, data, "::/D%d/F%d.BIN" % (i, i)], check=True, env=env)
        hashes["D%d/F%d.BIN" % (i, i)] = hashlib.sha256(content).hexdigest()
    return image, hashes


def combo_choice(combo):
    """The text of the entry a combo box shows."""
    chosen = combo.querySelection().getSelectedChild(0)
    return chosen.name if chosen else None


def detect_raid5_in_editor(ws):
    """Members of a left-symmetric RAID5 given to the driver editor in shuffled
    order: Detect fills in the type, layout, block size and member order, and
    the driver OK makes reads them that way. Members that fit no arrangement
    get the detection's sentence and leave the fields as they were. Edited
    with its second member marked missing, the set still gives back every
    file."""
    folder = os.path.join(ws.home, "sym")
    os.makedirs(folder)
    prefix = os.path.join(folder, "m")
    image, hashes = fat32_volume(ws, "sym")
    subprocess.run(["python3", os.path.join(FIXTURES, "split_raid.py"), "raid5", "left-symmetric", str(BLOCK), "3",
                    image, prefix], check=True)
    os.remove(image)
    members = [prefix + str(i) for i in range(3)]
    noise = [os.path.join(ws.home, "noise%d" % i) for i in range(2)]
    for path in noise:
        with open(path, "wb") as f:
            f.write(os.urandom(1 << 20))
    app = App(ws.binary, ws.env(), ["dbg=null"], ws.shots)
    try:
        wizard = app.window("Select Source")
        advanced(app, wizard, "Software Drivers", "New")
        editor = app.window("Driver Editor")
        type_into(field(editor, "ID"), "sym")
        kind = wait_for(lambda: find(editor, "combo box", name="Type"), "the type choice")
        layout = wait_for(lambda: find(editor, "combo box", name="Layout"), "the layout choice")
        check(combo_choice(kind) == "Range Driver" and not layout.sensitive,
              "a new driver is a range, which has no layout")
        components = field(editor, "Component IDs")

        type_into(components, ", ".join(noise))
        press(editor, "Detect")
        error = app.window("Error", timeout=120)
        check("cannot be told from their contents" in message_text(error),
              "members that fit nothing get the sentence: " + message_text(error))
        app.shot("51-detect-nothing-fits")
        press(error, "Close")
        check(combo_choice(kind) == "Range Driver" and components.text == ", ".join(noise),
              "a detection that found nothing leaves the fields")

        shuffled = [members[2], members[0], members[1]]
        type_into(components, ", ".join(shuffled))
        press(editor, "Detect")
        told = app.window("Information", timeout=120)
        text = message_text(told)
        check("RAID5, layout left-symmetric, block size %d bytes" % BLOCK in text and "Confidence: " in text,
              "the detection names the set and its confidence: " + text)
        app.shot("52-detect-result")
        press(told, "Close")
        app.gone("Information")
        check(combo_choice(kind) == "RAID5 Driver", "the type is RAID5: %s" % combo_choice(kind))
        check(layout.sensitive and combo_choice(layout) == "Left symmetric",
              "the layout is left-symmetric: %s" % combo_choice(layout))
        check(components.text == ", ".join(members), "the members are put in set order: " + components.text)
        check(field(editor, "Block Size").text.replace(",", "") == str(BLOCK), "the block size is filled in")
        check(field(editor, "Member Offset").text.replace(",", "") == "0", "the data starts at each member's start")
        app.shot("53-detect-filled-editor")
        press(editor, "OK")
        app.gone("Driver Editor")

        select_row(wizard, contains="RAID5")
        advanced(app, wizard, "Information")
        info = app.window("Information")
        text = message_text(info)
        check("Layout: left-symmetric" in text and ", ".join(members) in text,
              "Information shows the layout and the member order: " + text)
        press(info, "Close")
        app.gone("Information")

        # The second member gone: the editor keeps the layout and marks it.
        advanced(app, wizard, "Software Drivers", "Edit")
        editor = app.window("Driver Editor")
        layout = wait_for(lambda: find(editor, "combo box", name="Layout"), "the layout choice")
        check(combo_choice(layout) == "Left symmetric", "Edit shows the stored layout: %s" % combo_choice(layout))
        components = field(editor, "Component IDs")
        type_into(components, members[0])
        press(editor, "Add Missing")
        wait_for(lambda: components.text == members[0] + ", missing", "the missing member after the first")
        type_into(components, components.text + ", " + members[2])
        app.shot("54-driver-missing-member")
        press(editor, "OK")
        app.gone("Driver Editor")
        select_row(wizard, contains="RAID5")
        text = information_text(app, wizard)
        check("%s, missing, %s" % (members[0], members[2]) in text and "Layout: left-symmetric" in text,
              "the edited driver names the missing member in its place: " + text)
        press(wizard, "Next")
        press(app.window("Scan"), "Next")
        # The set starts with its volume, so the scan may trust it.
        press(app.window("Select Scan Type"), "Quick Scan")
        select = app.window("Select Partition", timeout=120)
        wait_for(lambda: find(select, "table cell", name="FAT32 File System"), "the FAT32 row").click()
        press(select, "Next")
        press(app.window("Information"), "Close")
        target = os.path.join(ws.out, "FromDegraded")
        recover_everything(app, target)
        got = hash_tree(target)
        check(hashes and all(got.get(path) == digest for path, digest in hashes.items()),
              "every file comes back through parity: %d of %d" %
              (sum(got.get(p) == d for p, d in hashes.items()), len(hashes)))
    finally:
        app.kill()
