"""The desktop program under Xvfb, driven as a person drives it.
  gui_test.py BIN_DIR SCREENSHOT_DIR
Each case starts Tolvex afresh over images made by the fixture scripts, goes
through the windows by their names, looks at what they show and at what a
click leaves behind (recovered files, reports, exit codes). Screenshots of
every page and dialog reached are written to SCREENSHOT_DIR."""
import os
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gui_driver import (App, Workspace, check, choose_source, click, counter, deep_scan,  # noqa: E402
                        done_dialog, field, find, find_all, find_editable, hash_tree, menu, message_text, press,
                        sha256, tree_menu_item, type_into, wait_for)
from gui_browser import browser_tools  # noqa: E402
from gui_drives import detect_raid5_in_editor, edit_and_remove_driver, raid5_and_raw_data  # noqa: E402
from gui_help import help_in_language  # noqa: E402
from gui_clone import clone_to_image, clone_with_unreadable_sectors  # noqa: E402
from gui_ntfs import ntfs_road  # noqa: E402
from gui_update import update_check  # noqa: E402

BIN_DIR = os.path.abspath(sys.argv[1])
SHOTS = os.path.abspath(sys.argv[2])
BINARY = os.path.join(BIN_DIR, "Tolvex")


# ---------------------------------------------------------------------------

def road_to_recovery(ws):
    """Source, Deep Scan, the partition, ticks, View File, Recover with its report,
    reports, a failing command, Save Scan, quit."""
    image, work = ws.fat_disk("card")
    image_hash = sha256(image)
    env = ws.env(TOLVEX_TEST_FAULT="Address/LBA map report")
    app = App(BINARY, env, ["dbg=" + ws.debug_log], SHOTS)
    try:
        choose_source(app, image, "01")
        scan = app.window("Scan")
        check(counter(scan, "Sectors") not in ("", "0"), "Sectors proposes the whole Source")
        deep_scan(app, "02")

        select = app.window("Select Partition")
        row = wait_for(lambda: find(select, "table cell", name="FAT32 File System"), "the FAT32 row")
        app.shot("03-select-partition")
        press(select, "View File System")
        view = app.window("View File System")
        info = wait_for(lambda: find(view, "text", name="Information"), "the information text")
        text = info.text
        check("Partition Table - Created" in text or "Partition Table - Changed" in text,
              "the wiped partition table is rebuilt: " + text)
        check("Boot Sector - Not Found" not in text and "Root Directory - Found" in text,
              "the volume's structures are found: " + text)
        app.shot("04-view-file-system")
        press(view, "Boot Sector")
        boot = app.window("Boot Sector")
        app.shot("05-boot-sector-view")
        press(boot, "Close")
        press(view, "FATs")
        which = app.window("Select FAT")
        app.shot("06-select-fat")
        press(which, "FAT Mirror")
        app.window("FAT Mirror")
        press(app.window("FAT Mirror"), "Close")
        press(view, "Cancel")
        row.click()
        press(select, "Next")

        tip = app.window("Information")
        check("check/uncheck" in message_text(tip), "the tip about ticking follows the wizard")
        app.shot("07-tip")
        press(tip, "Close")
        frame = app.window("Tolvex", role="frame")
        folders = wait_for(lambda: find(frame, "tree table", name="Folders"), "the folder tree")
        files = wait_for(lambda: find(frame, "table", name="Files"), "the file list")
        hello = wait_for(lambda: find(files, "table cell", name="hello.txt"), "hello.txt in the root's list")
        statuses = [c.name for c in find_all(files, "table cell")]
        check(any(s.startswith("Excellent  /  ") for s in statuses), "live files show Excellent: %s" % statuses)
        app.shot("08-file-browser")

        # View File: a copy in the temporary folder goes to the desktop's opener.
        hello.click()
        press(frame, "View File")
        wait_for(lambda: os.path.exists(ws.opened + ".copy"), "xdg-open to be called")
        with open(ws.opened + ".copy", "rb") as f, open(os.path.join(work, "src", "hello.txt"), "rb") as g:
            check(f.read() == g.read(), "View File opens a copy of the file")

        # Tick the root with its context menu.
        root = find_all(folders, "table cell")
        root = [c for c in root if c.name][0]
        root.click(button=3)
        check_item = wait_for(lambda: tree_menu_item(app, "Check"), "the folder menu's Check")
        app.shot("09-folder-menu")
        click(check_item, "Check")

        menu(app, "Report", "View File/Folder Information")
        totals = app.window("Information")
        text = message_text(totals)
        check("Total files selected to be recovered" in text, "Information shows the selected totals")
        app.shot("10-information")
        press(totals, "Close")

        # Recover to a folder of our choice.
        press(frame, "Recover")
        chooser = app.window("Select Destination Folder")
        app.shot("11-destination-chooser")
        name_entry = wait_for(lambda: find_editable(chooser), "the chooser's name entry")
        target = os.path.join(ws.out, "Recovered")
        type_into(name_entry, target)
        press(chooser, "Open")
        confirm = app.window("Information")
        check(target in message_text(confirm), "the confirmation names the Destination")
        app.shot("12-confirm-recover")
        press(confirm, "Recover")
        done = wait_for(lambda: done_dialog(app), "the closing message", timeout=120)
        app.shot("13-recovered")
        click(find(done, "check box", name="View Recovered Files Report Now"), "report check box")
        press(done, "OK")
        report = app.window("Report")
        app.shot("14-report")
        press(report, "Close")

        expected = hash_tree(os.path.join(work, "src"))
        got = hash_tree(target)
        for path, digest in expected.items():
            check(got.get(path) == digest, "recovered %s matches by hash" % path)
        with open(target + ".txt", encoding="utf-8", errors="replace") as f:
            check(f.read().startswith("Recovered Selected Files Report\n"), "the report lies beside the folder")

        # A command that fails shows the error, logs it and keeps the scan.
        menu(app, "Report", "View Address/LBA Map")
        error = app.window("Error")
        check("Exception: TestFault(Address/LBA map report)" in message_text(error), "the failure is shown")
        check("Save Debug" in message_text(error), "the message says how to get a log to send")
        app.shot("15-command-failure")
        press(error, "Close")

        # The list report.
        menu(app, "Report", "View File/Folder List")
        chooser = app.window("Save File")
        listing = os.path.join(ws.out, "listing.txt")
        type_into(wait_for(lambda: find_editable(chooser), "the name entry"), listing)
        press(chooser, "Open")
        shown = app.window("Report")
        press(shown, "Close")
        with open(listing, encoding="utf-8", errors="replace") as f:
            check(f.read().startswith("Structural Listing of Current File System\n"), "the listing is written")

        # Quit warns about the unsaved scan; No keeps the program running.
        menu(app, "File", "Quit")
        question = app.window("Question")
        check("scan file is not saved" in message_text(question), "quitting warns about the unsaved scan")
        app.shot("16-quit-unsaved")
        press(question, "No")
        check(app.process.poll() is None, "No keeps the program running")

        # Save Scan still works after the failure.
        menu(app, "Options", "Save Scan")
        chooser = app.window("Save File")
        saved = os.path.join(ws.out, "Scan.bin")
        type_into(wait_for(lambda: find_editable(chooser), "the name entry"), saved)
        press(chooser, "Open")
        told = app.window("Information")
        check("The scan has been saved as" in message_text(told), "Save Scan tells where the scan went")
        press(told, "OK")
        check(os.path.getsize(saved) > 0, "the saved scan is written")

        # Back on the scan page: clearing empties the counters, loading brings them back.
        press(frame, "Wizard")
        press(app.window("Select Source"), "Next")
        scan = app.window("Scan")
        found = counter(scan, "Boot sectors")
        check(found != "0", "the scan page shows the scan's counters")
        press(scan, "Clear Scan Results")
        wait_for(lambda: counter(scan, "Boot sectors") == "0", "the cleared counters")
        press(scan, "Load Scan")
        chooser = app.window("Open File")
        from dogtail import rawinput
        rawinput.typeText("/")  # a "/" opens the chooser's location entry
        location = wait_for(lambda: find_editable(chooser), "the location entry")
        type_into(location, saved)
        app.shot("17-load-scan")
        location.doActionNamed("activate")
        wait_for(lambda: counter(scan, "Boot sectors") == found, "the loaded counters")
        rawinput.pressKey("Escape")
        app.gone("Scan")

        menu(app, "File", "Quit")
        question = app.window("Question")
        check("scan file is not saved" not in message_text(question), "a saved scan quits without the warning")
        press(question, "Yes")
        check(app.wait_exit() == 0, "Yes ends the program with exit code 0")
        check(sha256(image) == image_hash, "the Source is unchanged")
        with open(ws.debug_log, encoding="utf-8", errors="replace") as f:
            check("MainFrame(853): TestFault(Address/LBA map report)" in f.read(), "the failure is logged")
    finally:
        app.kill()


def cancel_scan_and_recovery(ws):
    """Cancel stops the scan and the recovery at the next safe point, keeps
    what was done, and the window goes on."""
    image = ws.big_volume("big")
    app = App(BINARY, ws.env(), ["dbg=null"], SHOTS)
    try:
        choose_source(app, image)
        scan = app.window("Scan")
        total = int(counter(scan, "Sectors"))
        press(scan, "Next")
        # The volume's boot sector starts the image: the scan type is asked.
        kind = app.window("Select Scan Type")
        app.shot("20-select-scan-type")
        press(kind, "Deep Scan")
        progress = app.window("Scanning Source")
        time.sleep(1.0)
        app.shot("21-scanning")
        press(progress, "Cancel")
        app.gone("Scanning Source")
        scan = app.window("Scan")
        start = int(counter(scan, "Starting LBA"))
        check(0 < start < total, "the cancelled scan resumes where it stopped (%d of %d)" % (start, total))
        check(counter(scan, "Boot sectors") != "0", "the boot sector found before Cancel is kept")
        app.shot("22-scan-cancelled")
        # Nothing more to scan: only the file systems are rebuilt from what was found.
        type_into(field(scan, "Sectors"), "0")
        press(scan, "Next")
        press(app.window("Question", timeout=120), "No")
        select = app.window("Select Partition")
        wait_for(lambda: find(select, "table cell", name="FAT32 File System"), "the FAT32 row")
        press(select, "Next")
        press(app.window("Information"), "Close")

        frame = app.window("Tolvex", role="frame")
        files = wait_for(lambda: find(frame, "table", name="Files"), "the file list")
        big = wait_for(lambda: find(files, "table cell", name="big.bin"), "big.bin")
        big.click()
        rawinput_space()
        press(frame, "Recover")
        chooser = app.window("Select Destination Folder")
        target = os.path.join(ws.out, "Cancelled")
        type_into(wait_for(lambda: find_editable(chooser), "the name entry"), target)
        press(chooser, "Open")
        press(app.window("Information"), "Recover")
        progress = app.window("Recovering Files")
        time.sleep(0.5)
        app.shot("23-recovering")
        press(progress, "Cancel")
        stopped = app.window("Information")
        check("The recovery was stopped." in message_text(stopped), "the stop is said before the closing message")
        press(stopped, "Close")
        done = wait_for(lambda: done_dialog(app), "the closing message")
        press(done, "OK")
        # The file cut short keeps its bytes, never under its own name.
        check(not os.path.exists(os.path.join(target, "big.bin")), "no short file under the real name")
        written = os.path.join(target, "big.bin.incomplete")
        check(os.path.exists(written), "the file begun before Cancel stays on the Destination")
        check(os.path.getsize(written) < (1 << 30), "Cancel stopped the copy before its end")
        with open(target + ".txt", encoding="utf-8", errors="replace") as f:
            check("*** Interrupted ***" in f.read(), "the report says the recovery was interrupted")
        # The window goes on working.
        menu(app, "Report", "View File/Folder Information")
        press(app.window("Information"), "Close")
        menu(app, "File", "Quit")
        press(app.window("Question"), "Yes")
        check(app.wait_exit() == 0, "quit after the cancels")
    finally:
        app.kill()


def rawinput_space():
    from dogtail import rawinput
    rawinput.pressKey("space")


def desktop_quit(ws):
    """In Desktop mode the quit dialog's answers are the exit codes."""
    program = os.path.join(ws.dir, "desktop")
    os.makedirs(program)
    os.symlink(BINARY, os.path.join(program, "Tolvex"))
    os.symlink(os.path.join(BIN_DIR, "lib"), os.path.join(program, "lib"))
    with open(os.path.join(program, "Tolvex.cfg"), "w") as f:
        f.write("Program Name: Tolvex\nDesktop: 1\nQuit Icons: lib/QuitShutdown.png, lib/QuitRestart.png\n")
    binary = os.path.join(program, "Tolvex")
    cases = [("Restart the system", 101), ("Shut down the system", 100), ("OS Desktop", 0)]
    for answer, code in cases:
        app = App(binary, ws.env(), ["dbg=null"], SHOTS)
        try:
            wizard = app.window("Select Source")
            from dogtail import rawinput
            wizard.grabFocus() if hasattr(wizard, "grabFocus") else None
            rawinput.pressKey("Escape")
            app.gone("Select Source")
            menu(app, "File", "Quit")
            dialog = app.window("Tolvex", role="dialog")
            if code == 101:
                app.shot("30-desktop-quit")
            if answer == "OS Desktop":
                press(dialog, "OS Desktop")
                confirm = app.window("Question")
                app.shot("31-desktop-confirm")
                press(confirm, "No")
                dialog = app.window("Tolvex", role="dialog")
                press(dialog, "Cancel")
                time.sleep(0.5)
                check(app.process.poll() is None, "Cancel keeps the program running")
                menu(app, "File", "Quit")
                dialog = app.window("Tolvex", role="dialog")
                press(dialog, "OS Desktop")
                press(app.window("Question"), "Yes")
            else:
                press(dialog, answer)
            check(app.wait_exit() == code, "'%s' ends with exit code %d" % (answer, code))
        finally:
            app.kill()


CASES = [road_to_recovery, cancel_scan_and_recovery, desktop_quit, raid5_and_raw_data, browser_tools, clone_to_image,
         clone_with_unreadable_sectors,
         edit_and_remove_driver, detect_raid5_in_editor, help_in_language, update_check, ntfs_road]


def main():
    os.makedirs(SHOTS, exist_ok=True)
    passed = failed = 0
    only = os.environ.get("TOLVEX_GUI_CASE")
    for case in CASES:
        if only and case.__name__ != only:
            continue
        ws = Workspace()
        ws.binary, ws.shots = BINARY, SHOTS
        started = time.time()
        try:
            case(ws)
            passed += 1
            print("PASS %s (%.1fs)" % (case.__name__, time.time() - started), flush=True)
        except Exception as error:  # every failure is reported, then the next case runs
            failed += 1
            print("FAIL %s: %s" % (case.__name__, error), flush=True)
            traceback.print_exc()
        finally:
            if os.environ.get("TOLVEX_GUI_KEEP"):
                print("kept", ws.dir)
            else:
                ws.remove()
    print("gui: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
