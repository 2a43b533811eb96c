"""The file browser's tools and the small windows under Xvfb: F1 on each
wizard page opens the right help page; Find File and Find Next by name and
date range in a tree of three thousand files; Select by Mask ticks exactly the
matching files; the status filter hides the deleted file; Preferences, the
about window and the text window's Save As."""
import calendar
import os
import re
import subprocess
from urllib.parse import unquote

from gui_driver import (App, check, choose_source, click, field, find, hash_tree, menu,
                        message_text, press, type_into, wait_for)
from gui_drives import choose_combo, find_window, form_message, recover_everything, save_in_chooser


def utc(year, month, day):
    return calendar.timegm((year, month, day, 12, 0, 0))


# The files that matter among the three thousand; name -> (folder, time).
MARKED = {
    "report-2015.doc": ("", utc(2015, 6, 1)),
    "report-2019.doc": ("", utc(2019, 3, 1)),
    "Budget.DOC": ("", utc(2010, 2, 1)),
    "notes.docx": ("", utc(2015, 6, 2)),
    "report-q3.txt": ("d17", utc(2015, 9, 1)),
}


def many_files_volume(ws):
    """A FAT volume of 30 folders of 100 files, the marked files, and one
    deleted file, written by mtools with their modification times."""
    tree = os.path.join(ws.dir, "tree")
    for i in range(30):
        folder = os.path.join(tree, "d%02d" % i)
        os.makedirs(folder)
        for j in range(100):
            path = os.path.join(folder, "f%03d.txt" % j)
            with open(path, "w") as f:
                f.write("%d %d\n" % (i, j))
            os.utime(path, (utc(2012, 1, 1), utc(2012, 1, 1)))
    for name, (folder, when) in list(MARKED.items()) + [("gone.tmp", ("", utc(2015, 6, 1)))]:
        path = os.path.join(tree, folder, name)
        with open(path, "w") as f:
            f.write(name * 50)
        os.utime(path, (when, when))
    image = os.path.join(ws.home, "many.img")
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    subprocess.run(["mkfs.vfat", "-C", image, "32768"], check=True, stdout=subprocess.DEVNULL)
    entries = [os.path.join(tree, name) for name in sorted(os.listdir(tree))]
    subprocess.run(["mcopy", "-s", "-m", "-i", image, *entries, "::/"], check=True, env=env)
    subprocess.run(["mdel", "-i", image, "::/gone.tmp"], check=True, env=env)
    return image, tree


def help_opened(ws, count):
    """The page and anchor of the count-th address given to xdg-open, once
    the page exists and holds that anchor."""
    def probe():
        if not os.path.exists(ws.opened):
            return None
        with open(ws.opened) as f:
            lines = f.read().splitlines()
        return lines[count - 1] if len(lines) >= count else None
    address = wait_for(probe, "help address %d" % count)
    check(address.startswith("file:///"), "help opens a file address: " + address)
    path, _, anchor = unquote(address[len("file://"):]).partition("#")
    with open(path, encoding="utf-8") as f:
        check(not anchor or ('id="%s"' % anchor) in f.read(), "%s holds the anchor #%s" % (path, anchor))
    return path, anchor


def f1(ws, count, page, anchor):
    from dogtail import rawinput
    rawinput.pressKey("F1")
    path, got = help_opened(ws, count)
    check(path.endswith("/lib/locale/en/" + page) and got == anchor,
          "F1 opens %s#%s, not %s#%s" % (page, anchor, path, got))


def focused_file(files):
    """The name in the file list's selected row (where Find leaves the cursor)."""
    selection = files.querySelection()
    for i in range(selection.nSelectedChildren):
        cell = selection.getSelectedChild(i)
        for node in [cell] + list(cell):
            if node.name:
                return node.name
    return None


def file_names(files):
    """The names the file list shows, read row by row through its table."""
    table = files.queryTable()
    names = []
    for row in range(table.nRows):
        cell = table.getAccessibleAt(row, 0)
        names.append(cell.name or next((c.name for c in cell if c.name), ""))
    return names


def find_file(app, frame, files):
    menu(app, "Tools", "Find File")
    dialog = app.window("Find File")
    look = field(dialog, "Look For")
    check(look.text == "*.txt", "Find File starts from *.txt")
    start, end = field(dialog, "From"), field(dialog, "To")
    check(not start.sensitive and not end.sensitive, "the dates wait for the box")
    check(start.text.startswith("1980") or "1980" in start.text, "the range starts in 1980: " + start.text)
    app.shot("50-find-file")
    type_into(look, "REPORT")
    click(find(dialog, "check box", name="Modified between"), "Modified between")
    wait_for(lambda: start.sensitive, "the dates to be editable")
    first = re.sub("1980", "2016", start.text)
    type_into(end, re.sub("2020", "2015", end.text))
    type_into(start, first)
    press(dialog, "OK")
    form_message(dialog, "ends before it starts")
    type_into(start, "2015")
    press(dialog, "OK")
    form_message(dialog, "is not a date")
    app.shot("51-find-file-refusal")
    type_into(start, re.sub("2016", "2015", first))
    type_into(end, re.sub("2015", "2016", end.text))
    press(dialog, "OK")
    app.gone("Find File")
    # The walk visits the folders before the root's files; notes.docx and
    # report-2019.doc are out of the range or the name.
    wait_for(lambda: focused_file(files) == "report-q3.txt", "Find File to show d17/report-q3.txt")
    app.shot("52-find-file-found")
    menu(app, "Tools", "Find Next File")
    wait_for(lambda: focused_file(files) == "report-2015.doc", "Find Next to go on to report-2015.doc")
    menu(app, "Tools", "Find Next File")
    done = app.window("Information")
    check("Search complete" in message_text(done), "the third search finds nothing more")
    press(done, "Close")


def select_by_mask(ws, app):
    menu(app, "Tools", "Select Files by Mask")
    dialog = app.window("Select By Mask")
    mask = field(dialog, "Mask")
    check(mask.text == "*.txt", "the mask starts as *.txt")
    type_into(mask, "")
    press(dialog, "OK")
    form_message(dialog, "mask")
    app.shot("53-select-by-mask")
    type_into(mask, "*.doc")
    press(dialog, "OK")
    app.gone("Select By Mask")
    target = os.path.join(ws.out, "Masked")
    frame = recover_everything(app, target, tick_root=False)
    got = sorted(hash_tree(target))
    check(got == ["Budget.DOC", "report-2015.doc", "report-2019.doc"],
          "the mask ticks the .doc files whatever their case, and not .docx: %s" % got)
    return frame


def status_filter(ws, app, files, count):
    wait_for(lambda: any("one.tmp" in n for n in file_names(files)), "the deleted file in the list")
    menu(app, "Tools", "Filter Files by Status")
    dialog = app.window("Filter")
    f1(ws, count, "filter.html", "filter")
    combo = wait_for(lambda: find(dialog, "combo box", name="Deleted Files"), "the Deleted Files choice")
    choose_combo(app, combo, "Hide")
    app.shot("54-filter")
    press(dialog, "OK")
    app.gone("Filter")
    wait_for(lambda: not any("one.tmp" in n for n in file_names(files)), "the deleted file to be hidden")
    check("report-2015.doc" in file_names(files), "the live files stay")


def preferences(ws, app, files, count):
    """The temporary directory set in Preferences is where View File puts its copy."""
    menu(app, "File", "Preferences")
    dialog = app.window("Preferences")
    temporary = os.path.join(ws.dir, "elsewhere")
    os.makedirs(temporary)
    type_into(field(dialog, "Temporary Directory"), temporary)
    app.shot("55-preferences")
    press(dialog, "OK")
    app.gone("Preferences")
    wait_for(lambda: find(files, "table cell", name="report-2015.doc"), "report-2015.doc").click()
    frame = app.window("Tolvex", role="frame")
    press(frame, "View File")
    opened = wait_for(lambda: _line(ws, count), "View File to call xdg-open")
    check(opened.startswith(temporary + "/"), "View File copies into the chosen folder: " + opened)


def _line(ws, count):
    with open(ws.opened) as f:
        lines = f.read().splitlines()
    return lines[count - 1] if len(lines) >= count else None


def about(app):
    """The about window closes by its close area and by Escape, never by itself."""
    from dogtail import rawinput
    menu(app, "Help", "About")
    window = wait_for(lambda: _about_window(app), "the about window")
    app.shot("56-about")
    click(find(window, "panel", name="Close") or find(window, "filler", name="Close"), "the close area")
    wait_for(lambda: not _about_window(app), "the close area to close the about window")
    menu(app, "Help", "About")
    wait_for(lambda: _about_window(app), "the about window again")
    rawinput.pressKey("Escape")
    wait_for(lambda: not _about_window(app), "Escape to close the about window")


def _about_window(app):
    """The program's undecorated window with a close area."""
    for child in app.app.children:
        try:
            if child.showing and child.name == "Tolvex" and child.findChild(
                    lambda n: n.name == "Close" and n.roleName in ("panel", "filler"), retry=False,
                    requireResult=False):
                return child
        except Exception:
            continue
    return None


def text_window_save_as(ws, app):
    menu(app, "Report", "View File/Folder Properties")
    window = app.window("Properties")
    text = wait_for(lambda: find(window, "text", name="Text"), "the text")
    shown = text.text
    file_menu = wait_for(lambda: find(window, "menu", name="File"), "the text window's File menu")
    click(file_menu, "File")
    click(wait_for(lambda: find(file_menu, "menu item", name="Save As"), "Save As"), "Save As")
    saved = os.path.join(ws.out, "properties.txt")
    save_in_chooser(app, "Save File", saved)
    wait_for(lambda: os.path.exists(saved), "the saved text")
    with open(saved, encoding="utf-8") as f:
        check(f.read() == shown, "Save As writes the text as shown")
    app.shot("57-text-window")
    click(file_menu, "File")
    click(wait_for(lambda: find(file_menu, "menu item", name="Quit"), "Quit"), "Quit")
    app.gone("Properties")


def browser_tools(ws):
    image, tree = many_files_volume(ws)
    app = App(ws.binary, ws.env(), ["dbg=null"], ws.shots)
    try:
        app.window("Select Source")
        f1(ws, 1, "source.html", "select-source")
        choose_source(app, image)
        app.window("Scan")
        f1(ws, 2, "scan.html", "scan")
        press(app.window("Scan"), "Next")
        press(app.window("Select Scan Type"), "Quick Scan")
        question = find_window(app, "Question")
        if question:
            press(question, "No")
        select = app.window("Select Partition")
        f1(ws, 3, "partition.html", "select-partition")
        wait_for(lambda: find(select, "table cell", contains="File System"), "the volume's row").click()
        press(select, "Next")
        press(app.window("Information"), "Close")
        frame = app.window("Tolvex", role="frame")
        files = wait_for(lambda: find(frame, "table", name="Files"), "the file list")
        menu(app, "Help", "F1 Help")
        path, anchor = help_opened(ws, 4)
        check(path.endswith("/en/tree.html") and anchor == "files", "F1 in the browser opens the tree page")

        find_file(app, frame, files)
        select_by_mask(ws, app)
        status_filter(ws, app, files, 5)
        preferences(ws, app, files, 6)
        about(app)
        text_window_save_as(ws, app)
    finally:
        app.kill()
