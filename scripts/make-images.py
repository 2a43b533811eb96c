#!/usr/bin/env python3
"""Draws the program's images as small SVG files and renders them to the PNG
files the program loads from its data directory (data/images -> lib/,
data/images/types -> lib/images/). Run by hand after changing a drawing;
the PNGs are kept in the repository so a build needs no renderer. Pictures
with words on them go to data/locale/en (-> lib/locale/en/).
Needs rsvg-convert (Debian package librsvg2-bin)."""
import os
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "images")
BLUE, DARK, LIGHT, RED, GREEN = "#1d4f91", "#123366", "#dfe9f7", "#d01c1c", "#2e8b3a"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>\n')


# One disk platter with its read arm: the program's mark.
def platter(cx, cy, r):
    return (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="#c9d6e8" stroke="{DARK}" stroke-width="{r/10:.1f}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r*0.62:.1f}" fill="none" stroke="#8ea6c8" stroke-width="{r/16:.1f}"/>'
            f'<circle cx="{cx}" cy="{cy}" r="{r*0.18:.1f}" fill="{DARK}"/>'
            f'<path d="M{cx+r*0.95:.1f},{cy+r*0.95:.1f} L{cx+r*0.25:.1f},{cy+r*0.1:.1f}" stroke="{RED}" '
            f'stroke-width="{r/7:.1f}" stroke-linecap="round"/>')


def check_mark(x, y, s):
    return (f'<path d="M{x},{y+s*0.55:.1f} L{x+s*0.38:.1f},{y+s:.1f} L{x+s:.1f},{y}" fill="none" '
            f'stroke="{RED}" stroke-width="{s*0.28:.1f}" stroke-linecap="round" stroke-linejoin="round"/>')


def folder(checked):
    body = ('<path d="M1,4 h5 l1.5,1.5 h7.5 v9 h-14 z" fill="#f2c94c" stroke="#9a7412" stroke-width="1"/>'
            '<path d="M1,7 h14" stroke="#9a7412" stroke-width="0.8"/>')
    return svg(16, 16, body + (check_mark(6, 6, 9) if checked else ""))


def page(checked):
    body = ('<path d="M3,1.5 h7 l3,3 v10 h-10 z" fill="#ffffff" stroke="#55657a" stroke-width="1"/>'
            '<path d="M10,1.5 v3 h3" fill="none" stroke="#55657a" stroke-width="1"/>'
            '<path d="M5,7 h6 M5,9 h6 M5,11 h4" stroke="#9aa8ba" stroke-width="0.8"/>')
    return svg(16, 16, body + (check_mark(6, 6, 9) if checked else ""))


def banner_left():
    body = (f'<rect width="420" height="64" fill="{BLUE}"/>' + platter(34, 32, 24) +
            '<text x="72" y="40" font-family="DejaVu Sans" font-weight="bold" font-size="28" fill="#ffffff">'
            'Tolvex</text>'
            '<text x="190" y="40" font-family="DejaVu Sans" font-size="15" fill="#c9d6e8">'
            'Data Recovery</text>')
    return svg(420, 64, body)


def banner_right(width, height):
    stripes = "".join(f'<rect x="{width - 18 * i}" y="0" width="9" height="{height}" fill="#2a63ad" '
                      f'opacity="{0.25 + 0.12 * i:.2f}"/>' for i in range(1, 6))
    return svg(width, height, f'<rect width="{width}" height="{height}" fill="{BLUE}"/>' + stripes)


def hand():
    # A pointing hand: palm, folded fingers and the index finger pointing right.
    body = ('<rect x="4" y="16" width="18" height="22" rx="5" fill="#f3c9a4" stroke="#8a5a36" stroke-width="1.5"/>'
            '<rect x="18" y="16" width="26" height="7" rx="3.5" fill="#f3c9a4" stroke="#8a5a36" stroke-width="1.5"/>'
            '<rect x="18" y="23" width="12" height="6" rx="3" fill="#f3c9a4" stroke="#8a5a36" stroke-width="1.5"/>'
            '<rect x="18" y="29" width="11" height="6" rx="3" fill="#f3c9a4" stroke="#8a5a36" stroke-width="1.5"/>'
            '<rect x="16" y="35" width="10" height="5" rx="2.5" fill="#f3c9a4" stroke="#8a5a36" stroke-width="1.5"/>'
            '<rect x="0" y="18" width="6" height="18" fill="#3b6fb6"/>')
    return svg(48, 48, body)


def tool_wizard():
    body = (f'<path d="M6,42 L30,18" stroke="{DARK}" stroke-width="5" stroke-linecap="round"/>'
            '<path d="M30,18 L35,13" stroke="#f2c94c" stroke-width="5" stroke-linecap="round"/>'
            '<path d="M36,4 l2,5 5,2 -5,2 -2,5 -2,-5 -5,-2 5,-2 z" fill="#f2c94c" stroke="#9a7412"/>'
            '<path d="M14,8 l1,3 3,1 -3,1 -1,3 -1,-3 -3,-1 3,-1 z" fill="#f2c94c"/>'
            '<path d="M40,26 l1,3 3,1 -3,1 -1,3 -1,-3 -3,-1 3,-1 z" fill="#f2c94c"/>')
    return svg(48, 48, body)


def tool_recover():
    body = (platter(20, 28, 16) +
            f'<path d="M34,4 v20 M26,16 l8,8 8,-8" fill="none" stroke="{GREEN}" stroke-width="5" '
            'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(48, 48, body)


def tool_view():
    body = ('<path d="M8,3 h20 l8,8 v30 h-28 z" fill="#ffffff" stroke="#55657a" stroke-width="2"/>'
            '<path d="M13,15 h16 M13,20 h16 M13,25 h10" stroke="#9aa8ba" stroke-width="2"/>'
            f'<circle cx="30" cy="32" r="8" fill="{LIGHT}" fill-opacity="0.6" stroke="{DARK}" stroke-width="3"/>'
            f'<path d="M36,38 L44,46" stroke="{DARK}" stroke-width="5" stroke-linecap="round"/>')
    return svg(48, 48, body)


def tool_find():
    body = (f'<circle cx="20" cy="20" r="13" fill="{LIGHT}" stroke="{DARK}" stroke-width="4"/>'
            '<path d="M14,16 a7,7 0 0 1 8,-4" fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>'
            f'<path d="M30,30 L43,43" stroke="{DARK}" stroke-width="7" stroke-linecap="round"/>')
    return svg(48, 48, body)


def tool_help():
    body = (f'<circle cx="24" cy="24" r="20" fill="{BLUE}" stroke="{DARK}" stroke-width="2"/>'
            '<path d="M17,18 a7,7 0 1 1 10,6 c-3,1.5 -3,3 -3,6" fill="none" stroke="#ffffff" stroke-width="5" '
            'stroke-linecap="round"/>'
            '<circle cx="24" cy="37" r="3" fill="#ffffff"/>')
    return svg(48, 48, body)


def tool_clone():
    # One platter copied onto another.
    body = (platter(15, 15, 12) + platter(33, 33, 12) +
            f'<path d="M30,6 h10 v10 M40,6 L30,16" fill="none" stroke="{GREEN}" stroke-width="4" '
            'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(48, 48, body)


# The about window's picture. Its close mark and the band the version text
# goes into are where Tolvex.cfg puts the close and text areas.
def splash():
    body = (f'<rect width="480" height="280" fill="{BLUE}"/>'
            f'<rect y="200" width="480" height="80" fill="{DARK}"/>' + platter(96, 104, 56) +
            '<text x="178" y="104" font-family="DejaVu Sans" font-weight="bold" font-size="44" fill="#ffffff">'
            'Tolvex</text>'
            '<text x="180" y="136" font-family="DejaVu Sans" font-size="18" fill="#c9d6e8">Data Recovery</text>'
            '<rect x="444" y="12" width="24" height="24" rx="4" fill="#2a63ad"/>'
            '<path d="M450,18 l12,12 M462,18 l-12,12" stroke="#ffffff" stroke-width="3" stroke-linecap="round"/>')
    return svg(480, 280, body)


def app_icon(size):
    s = size / 48
    body = (f'<rect x="{2*s:.1f}" y="{2*s:.1f}" width="{44*s:.1f}" height="{44*s:.1f}" rx="{8*s:.1f}" '
            f'fill="{BLUE}"/>' + platter(22 * s, 24 * s, 15 * s) +
            f'<path d="M{33*s:.1f},{8*s:.1f} v{16*s:.1f} M{27*s:.1f},{18*s:.1f} l{6*s:.1f},{6*s:.1f} '
            f'{6*s:.1f},{-6*s:.1f}" fill="none" stroke="#7fd18b" stroke-width="{4*s:.1f}" '
            'stroke-linecap="round" stroke-linejoin="round"/>')
    return svg(size, size, body)


def quit_power(restart):
    colour = "#b07a10" if restart else RED
    arc = ('<path d="M14,14 A14,14 0 1 0 34,14" fill="none" stroke="{c}" stroke-width="5" '
           'stroke-linecap="round"/>').format(c=colour)
    if restart:
        mark = f'<path d="M34,6 v10 h-10" fill="none" stroke="{colour}" stroke-width="5" stroke-linejoin="round"/>'
    else:
        mark = f'<path d="M24,6 v18" stroke="{colour}" stroke-width="5" stroke-linecap="round"/>'
    return svg(48, 48, f'<g transform="translate(0,4)">{arc}</g>{mark}')


def drive():
    return svg(16, 16, '<rect x="1" y="4" width="14" height="8" rx="1.5" fill="#b8c4d4" stroke="#4a5666"/>'
                       '<circle cx="12" cy="8" r="1.2" fill="#2e8b3a"/><path d="M3,8 h6" stroke="#4a5666"/>')


def floppy():
    return svg(16, 16, '<path d="M2,2 h10 l2,2 v10 h-12 z" fill="#3b4f6b" stroke="#1c2533"/>'
                       '<rect x="4" y="2" width="7" height="4" fill="#d9dee6"/>'
                       '<rect x="4" y="9" width="8" height="5" fill="#ffffff"/>')


def partition():
    return svg(16, 16, '<rect x="1" y="4" width="14" height="8" rx="1.5" fill="#ffffff" stroke="#4a5666"/>'
                       '<rect x="1" y="4" width="6" height="8" rx="1.5" fill="#7fa7d9" stroke="#4a5666"/>')


def network(kind):
    base = '<rect x="3" y="2" width="10" height="7" fill="#b8c4d4" stroke="#4a5666"/>'
    base += '<path d="M8,9 v3 M3,13 h10" stroke="#4a5666" stroke-width="1.5"/>'
    if kind == "share":
        base += '<path d="M10,11 h5 v4 h-5 z" fill="#f2c94c" stroke="#9a7412"/>'
    if kind == "workgroup":
        base += '<circle cx="3" cy="13" r="2" fill="#2e8b3a"/><circle cx="13" cy="13" r="2" fill="#2e8b3a"/>'
    if kind == "server":
        base += '<path d="M5,4 h6 M5,6 h6" stroke="#4a5666"/>'
    return svg(16, 16, base)


IMAGES = {
    "Directory": folder(False), "DirectoryChecked": folder(True),
    "File": page(False), "FileChecked": page(True),
    "MainFrameBannerLeft": banner_left(), "MainFrameBannerRight": banner_right(160, 64),
    "WizardBannerRight": banner_right(200, 40), "WizardHand": hand(),
    "ToolWizard": tool_wizard(), "ToolRecover": tool_recover(), "ToolViewFile": tool_view(),
    "ToolFind": tool_find(), "ToolHelp": tool_help(), "ToolClone": tool_clone(),
    "Tolvex16": app_icon(16), "Tolvex32": app_icon(32), "Tolvex48": app_icon(48), "Tolvex128": app_icon(128),
    "QuitShutdown": quit_power(False), "QuitRestart": quit_power(True),
}
TYPES = {
    "drive": drive(), "floppy": floppy(), "partition": partition(), "network": network("network"),
    "workgroup": network("workgroup"), "server": network("server"), "share": network("share"),
    "directory": folder(False), "file": page(False),
}


LOCALIZED = {"Splash": splash()}


def render(folder_path, name, text):
    source = os.path.join(ROOT, "svg", name + ".svg")
    with open(source, "w") as f:
        f.write(text)
    subprocess.run(["rsvg-convert", "-o", os.path.join(folder_path, name + ".png"), source], check=True)


for name, text in IMAGES.items():
    render(ROOT, name, text)
for name, text in TYPES.items():
    render(os.path.join(ROOT, "types"), name, text)
# Pictures with words on them live with the other files of a language.
for name, text in LOCALIZED.items():
    render(os.path.join(ROOT, "..", "locale", "en"), name, text)
