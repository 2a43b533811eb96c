"""F1 opens the help page of the language the program runs in: the German
page under German, the English page for a language without pages."""
import os

from gui_driver import App, check, wait_for


def opened_lines(ws):
    if not os.path.exists(ws.opened):
        return []
    with open(ws.opened, encoding="utf-8") as f:
        return f.read().splitlines()


def help_in_language(ws):
    # LANGUAGE chooses the language of the texts and of the help; only the
    # C.UTF-8 locale need exist on the machine.
    cases = [("de", "Quelle wählen", "lib/locale/de/source.html#select-source"),
             ("fr", "Select Source", "lib/locale/en/source.html#select-source")]
    for language, title, page in cases:
        before = len(opened_lines(ws))
        app = App(ws.binary, ws.env(LANGUAGE=language), ["dbg=null"], ws.shots)
        try:
            from dogtail import rawinput
            app.window(title)
            # A window just mapped may not have the keyboard yet on a busy
            # machine: a key that went nowhere is pressed again.
            lines = None
            for attempt in range(3):
                rawinput.pressKey("F1")
                try:
                    lines = wait_for(lambda: len(opened_lines(ws)) > before and opened_lines(ws),
                                     "the help to be opened", timeout=5 if attempt < 2 else 20)
                    break
                except Exception:
                    if attempt == 2:
                        raise
            address = lines[before]
            check(address.startswith("file:///") and address.endswith(page),
                  "%s: F1 on the source page opens %s, not %s" % (language, page, address))
            path = address[len("file://"):address.index("#")]
            check(os.path.isfile(path), "%s: the help page exists: %s" % (language, path))
            with open(path, encoding="utf-8") as f:
                head = f.read(200)
            check('lang="%s"' % page.split("/")[2] in head, "%s: the page is in its language" % language)
        finally:
            app.kill()
