"""The clone wizard under Xvfb: a FAT disk image cloned into an image file,
refused onto the Source and onto a disk with a mounted partition, stopped
with Cancel and continued with Next to a byte-identical copy, and the
question when the file size limit makes the Destination smaller than the
area; over unreadable sectors, the end that says the copy is incomplete and
how many sectors it misses."""
import os

from gui_driver import App, check, choose_source, field, find, menu, message_text, press, sha256, type_into, wait_for
from gui_drives import fake_machine, find_window, select_row

# Every read of the Source waits this long, so that Cancel meets a copy under way.
READ_DELAY_US = "30000"


def side_field(page, side, caption):
    """A field of the clone page's "Source" or "Destination" frame."""
    frame = wait_for(lambda: find(page, "panel", name=side), "the frame '%s'" % side)
    return field(frame, caption)


def progress_window(app):
    """The clone's progress window: titled as the page, but with Cancel."""
    for child in app.app.children:
        try:
            if child.name == "Clone" and child.showing and find(child, "push button", name="Cancel"):
                return child
        except Exception:
            continue
    return None


def number(node):
    return int(node.text.replace(",", ""))


def clone_page_fields(page):
    return (number(side_field(page, "Source", "Starting LBA")), number(side_field(page, "Source", "Sectors")),
            number(side_field(page, "Destination", "Starting LBA")))


def refused(app, wizard, prefix, said):
    if prefix:
        select_row(wizard, prefix=prefix)
    wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "Next for '%s'" % prefix)
    press(wizard, "Next")
    error = app.window("Error")
    text = message_text(error)
    check(said in text and "Nothing was written." in text, "'%s' is refused as Destination: %s" % (prefix, text))
    press(error, "Close")
    check(app.window("Select Destination"), "the page stays after a refusal")


def clone_to_image(ws):
    image, _ = ws.fat_disk("card")
    source_hash = sha256(image)
    total = os.path.getsize(image) // 512
    copy = os.path.join(ws.home, "copy.img")
    open(copy, "wb").close()
    root = fake_machine(ws)
    app = App(ws.binary, ws.env(TOLVEX_SYSTEM_ROOT=root, TOLVEX_TEST_READ_DELAY_US=READ_DELAY_US), ["dbg=null"],
              ws.shots)
    try:
        from dogtail import rawinput
        app.window("Select Source")
        rawinput.pressKey("Escape")
        app.gone("Select Source")

        menu(app, "Tools", "Clone")
        wizard = app.window("Select Source")
        check("Select the Source Drive, Partition or File that you want to clone." in
              find(wizard, "text").text, "the clone's source page says what it is for")
        choose_source(app, image, "60")

        wizard = app.window("Select Destination")
        app.shot("61-select-destination")
        # The Source's own row is the one preselected.
        refused(app, wizard, None, "Source")
        refused(app, wizard, "Scratch Disk", "mounted")
        select_row(wizard, prefix="copy.img ")
        wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "Next for the copy")
        press(wizard, "Next")

        page = app.window("Clone")
        check(clone_page_fields(page) == (0, total, 0), "the page proposes the whole Source at LBA 0")
        app.shot("62-clone-page")
        press(page, "Next")
        question = app.window("Question")
        check("This operation will destroy data on the Destination." in message_text(question),
              "the clone asks before it writes")
        press(question, "No")
        check(os.path.getsize(copy) == 0, "No writes nothing")

        # Started, then stopped: the fields say where the copy goes on.
        press(page, "Next")
        press(app.window("Question"), "Yes")
        progress = wait_for(lambda: progress_window(app), "the progress window")
        wait_for(lambda: 0 < number(side_field(page, "Source", "Starting LBA")), "the copy to be under way")
        app.shot("63-cloning")
        press(progress, "Cancel")
        wait_for(lambda: not progress_window(app), "the progress window to close")
        start, left, destination = clone_page_fields(page)
        check(0 < start < total and destination == start and left == total - start,
              "Cancel leaves the next LBA, the destination LBA and the sectors left: %s"
              % ((start, left, destination),))
        check(start % 256 == 0 and os.path.getsize(copy) == start * 512,
              "the copy holds exactly the chunks written before Cancel")
        app.shot("64-clone-stopped")

        press(page, "Next")
        press(app.window("Question"), "Yes")
        done = wait_for(lambda: find_window(app, "Information") or find_window(app, "Error"), "the clone's end",
                        timeout=120)
        check("Clone complete" in message_text(done), "the continued clone completes: " + message_text(done))
        press(done, "Close")
        app.gone("Clone")
        check(sha256(copy) == source_hash, "the copy equals the Source byte for byte")
        check(sha256(image) == source_hash, "the Source is unchanged")

        # A file size limit below the Source's size cuts the area, after asking.
        menu(app, "File", "Preferences")
        preferences = app.window("Preferences")
        limit = total // 2
        type_into(field(preferences, "File Size Limit"), str(limit * 512))
        press(preferences, "OK")
        app.gone("Preferences")
        menu(app, "Tools", "Clone")
        wizard = app.window("Select Source")
        wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "the Source chosen before")
        press(wizard, "Next")
        wizard = app.window("Select Destination")
        wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "the stored Destination")
        press(wizard, "Next")
        page = app.window("Clone")
        press(page, "Next")
        question = app.window("Question")
        text = message_text(question)
        check("The Destination Area is smaller than the Source Area." in text and
              "Only %d sectors can be cloned." % limit in text, "the cut is asked about: " + text)
        app.shot("65-area-cut")
        press(question, "No")
        check(clone_page_fields(page) == (0, limit, 0), "Sectors shows the cut area")
        check(sha256(copy) == source_hash, "No leaves the Destination alone")
        rawinput.pressKey("Escape")
        app.gone("Clone")
        menu(app, "File", "Quit")
        press(app.window("Question"), "Yes")
        check(app.wait_exit() == 0, "quit after the clone")
    finally:
        app.kill()


def question_saying(app, words):
    """The Question window whose text holds these words (an earlier one may still be closing)."""
    def probe():
        window = find_window(app, "Question")
        return window if window and words in message_text(window) else None
    return wait_for(probe, "the question '%s'" % words, timeout=60)


def clone_with_unreadable_sectors(ws):
    image, _ = ws.fat_disk("worn")
    bad = os.path.join(ws.dir, "bad.txt")
    with open(bad, "w") as f:
        f.write("100\n2000+2\n")
    copy = os.path.join(ws.home, "copy.img")
    open(copy, "wb").close()
    root = fake_machine(ws)
    app = App(ws.binary, ws.env(TOLVEX_SYSTEM_ROOT=root, TOLVEX_TEST_BAD_SECTORS=bad), ["dbg=null"], ws.shots)
    try:
        from dogtail import rawinput
        app.window("Select Source")
        rawinput.pressKey("Escape")
        app.gone("Select Source")
        menu(app, "Tools", "Clone")
        choose_source(app, image)
        wizard = app.window("Select Destination")
        select_row(wizard, prefix="copy.img ")
        wait_for(lambda: find(wizard, "push button", name="Next").sensitive, "Next for the copy")
        press(wizard, "Next")
        page = app.window("Clone")
        press(page, "Next")
        press(question_saying(app, "This operation will destroy data on the Destination."), "Yes")
        for lba in (100, 2000, 2001):
            press(question_saying(app, "Read Error at LBA %d (1 sector)." % lba), "Yes")
        done = wait_for(lambda: find_window(app, "Information") or find_window(app, "Error"), "the clone's end",
                        timeout=120)
        text = message_text(done)
        app.shot("66-clone-incomplete")
        check("Clone incomplete. 3 sectors could not be read; the copy holds the unreadable fill there." in text
              and "Clone complete" not in text, "the end says the copy is incomplete and by how much: " + text)
        press(done, "Close")
        app.gone("Clone")
        with open(image, "rb") as f:
            source = f.read()
        with open(copy, "rb") as f:
            copied = f.read()
        check(len(copied) == len(source), "the copy is as long as the Source")
        for lba in (100, 2000, 2001):
            check(copied[lba * 512:(lba + 1) * 512] != source[lba * 512:(lba + 1) * 512],
                  "sector %d holds the unreadable fill" % lba)
        readable = [n for n in range(len(source) // 512) if n not in (100, 2000, 2001)]
        check(all(copied[n * 512:(n + 1) * 512] == source[n * 512:(n + 1) * 512] for n in readable),
              "every readable sector is copied")
        menu(app, "File", "Quit")
        press(app.window("Question"), "Yes")
        check(app.wait_exit() == 0, "quit after the clone")
    finally:
        app.kill()
