"""The road to recovery on NTFS: a volume made with libntfs-3g whose boot
sector is wiped, scanned, chosen, ticked and recovered through the window;
every live file and stream and every intact deleted file comes back by hash
and time, and the Source is never written."""
import os
import subprocess

from gui_driver import (FIXTURES, App, check, choose_source, click, deep_scan, done_dialog, find, find_all,
                        find_editable, hash_tree, press, sha256, tree_menu_item, type_into, wait_for)


def ntfs_volume(ws):
    """The NTFS tree fixture in the home folder, boot sector zeroed."""
    work = os.path.join(ws.dir, "ntfs")
    os.makedirs(work)
    subprocess.run(["bash", os.path.join(FIXTURES, "make_ntfs_tree.sh"), work], check=True,
                   stdout=subprocess.DEVNULL)
    image = os.path.join(ws.home, "ntfs-volume.img")
    os.rename(os.path.join(work, "tree.img"), image)
    with open(image, "r+b") as f:
        f.write(bytes(512))
    return image, work


def ntfs_road(ws):
    image, work = ntfs_volume(ws)
    image_hash = sha256(image)
    app = App(ws.binary, ws.env(), ["dbg=null"], ws.shots)
    try:
        choose_source(app, image)
        deep_scan(app, "80")
        select = app.window("Select Partition")
        row = wait_for(lambda: find(select, "table cell", name="NTFS File System"), "the NTFS row")
        app.shot("81-select-ntfs")
        row.click()
        press(select, "Next")
        press(app.window("Information"), "Close")

        frame = app.window("Tolvex", role="frame")
        folders = wait_for(lambda: find(frame, "tree table", name="Folders"), "the folder tree")
        files = wait_for(lambda: find(frame, "table", name="Files"), "the file list")
        wait_for(lambda: find(files, "table cell", name="streams.txt"), "streams.txt in the root's list")
        app.shot("82-ntfs-browser")
        root = [c for c in find_all(folders, "table cell") if c.name][0]
        root.click(button=3)
        click(wait_for(lambda: tree_menu_item(app, "Check"), "the folder menu's Check"), "Check")

        press(frame, "Recover")
        chooser = app.window("Select Destination Folder")
        target = os.path.join(ws.out, "FromNtfs")
        type_into(wait_for(lambda: find_editable(chooser), "the chooser's name entry"), target)
        press(chooser, "Open")
        press(app.window("Information"), "Recover")
        done = wait_for(lambda: done_dialog(app), "the closing message", timeout=120)
        app.shot("83-ntfs-recovered")
        press(done, "OK")

        got = hash_tree(target)
        # The second name of a hard link is an index entry no record confirms:
        # the browser hides such entries at first, and the file comes back
        # under its other name.
        check(got.get("link to linked.txt") and "docs/linked.txt" not in got, "the hard link comes back once")
        for folder in ("expect", "deleted"):
            for path, digest in hash_tree(os.path.join(work, folder)).items():
                if path == "docs/linked.txt":
                    continue
                check(got.get(path) == digest, "%s: %s comes back by hash" % (folder, path))
                want = os.stat(os.path.join(work, folder, path)).st_mtime
                check(abs(os.stat(os.path.join(target, path)).st_mtime - want) < 1,
                      "%s keeps its modification time" % path)
        check(os.path.isfile(target + ".txt"), "the report lies beside the folder")
    finally:
        app.kill()
    check(sha256(image) == image_hash, "the Source is unchanged")
