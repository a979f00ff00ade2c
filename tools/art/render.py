#!/usr/bin/python3
"""Renders the shipped images from the SVG drawings beside this script.

Run by hand after changing a drawing; the images it writes are committed.
Each job names a drawing, the values for its {{placeholders}}, a size, a
format and the output path relative to the repository root. Needs python3-gi
with GdkPixbuf and its SVG loader (librsvg2-common)."""
import os
import re
import sys
import tempfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

THEMES = {
    "aqua": {"bar": "#0e6e8c", "text": "#f4fbff", "hover": "#138fb5", "radius": "0"},
    "coral": {"bar": "#d9564a", "text": "#fff8f4", "hover": "#ef7a6e", "radius": "2"},
    "graphite": {"bar": "#33373d", "text": "#e8e8e8", "hover": "#50565e", "radius": "0"},
}
BACKGROUNDS = {
    "dusk": ("#33475b", "#c0556b", "M0 70 Q80 40 160 66 T320 58 V96 H0 Z"),
    "meadow": ("#2f7d4a", "#a8d672", "M0 80 Q60 56 120 74 T240 70 T320 76 V96 H0 Z"),
    "paper": ("#e9e4d8", "#c9c0ad", "M0 20 H320 V24 H0 Z M0 52 H320 V56 H0 Z"),
    "steel": ("#5b6b7c", "#1f2a35", "M0 0 L120 0 L40 96 H0 Z"),
}
PREVIEWS = {
    "tools/packages/layouts/business/preview.png":
        '<rect x="10" y="42" width="220" height="18" fill="#2b3a4a"/>'
        '<rect x="18" y="48" width="30" height="6" fill="#fff"/><rect x="56" y="48" width="30" height="6" fill="#fff"/>'
        '<rect x="94" y="48" width="30" height="6" fill="#fff"/><rect x="10" y="68" width="220" height="82" fill="#e9ecef"/>',
    "tools/packages/layouts/portfolio/preview.png":
        '<rect x="10" y="42" width="56" height="108" fill="#d9564a"/>'
        '<rect x="16" y="50" width="40" height="6" fill="#fff"/><rect x="16" y="64" width="40" height="6" fill="#fff"/>'
        '<rect x="16" y="78" width="40" height="6" fill="#fff"/><rect x="74" y="42" width="156" height="108" fill="#e9ecef"/>',
    "tools/packages/wireframes/wireframe1/preview.png":
        '<rect x="10" y="42" width="220" height="14" fill="#9aa5b1"/>'
        '<rect x="10" y="62" width="68" height="88" fill="#dee2e6"/><rect x="86" y="62" width="68" height="88" fill="#dee2e6"/>'
        '<rect x="162" y="62" width="68" height="88" fill="#dee2e6"/>',
    "tools/packages/wireframes/wireframe2/preview.png":
        '<rect x="10" y="42" width="60" height="108" fill="#9aa5b1"/>'
        '<rect x="78" y="42" width="152" height="50" fill="#dee2e6"/><rect x="78" y="100" width="152" height="50" fill="#dee2e6"/>',
}


def jobs():
    for orientation in ("horizontal", "vertical"):
        for name, colours in THEMES.items():
            yield ("theme-%s.svg" % orientation, colours, (100, 60), "png",
                   "resources/editor/themes/%s/%s/theme.png" % (orientation, name))
            yield ("bar.svg", colours, (4, 44), "png",
                   "resources/editor/templates/%s/default/themes/images/%s-bar.png" % (orientation, name))
        images = "resources/editor/templates/%s/images/" % orientation
        yield ("arrow_down.svg", {}, (12, 12), "png", images + "arrow_down.png")
        yield ("checkbox.svg", {"tick": "#2b7a3d"}, (16, 16), "png", images + "checkbox_on_16.png")
        yield ("checkbox.svg", {"tick": "none"}, (16, 16), "png", images + "checkbox_off_16.png")
    for name, (start, end, shape) in BACKGROUNDS.items():
        yield ("background.svg", {"from": start, "to": end, "shape": shape}, (320, 96), "jpeg",
               "resources/editor/images/backgrounds/%s.jpg" % name)
    yield ("add_more_theme.svg", {}, (100, 60), "jpeg", "resources/editor/images/add_more_theme.jpg")
    yield ("logo.svg", {}, (48, 48), "png", "resources/editor/layout/images/logo.png")
    yield ("about.svg", {}, (420, 260), "png", "resources/about.png")
    yield ("close_button.svg", {}, (58, 28), "png", "resources/thanks_close_button.png")
    yield ("horizontal.svg", {}, (16, 16), "png", "resources/horizontal.png")
    yield ("alert.svg", {}, (64, 64), "png", "resources/alert_64.png")
    for out, body in PREVIEWS.items():
        yield ("preview.svg", {"body": body}, (240, 160), "png", out)
    yield ("logo.svg", {}, (48, 48), "png", "tools/packages/wireframes/wireframe1/wireframe1_files/mark.png")
    yield ("bar.svg", {"bar": "#9aa5b1"}, (4, 44), "png", "tools/packages/wireframes/wireframe2/wireframe2_files/rule.png")


def fill(text, values):
    def value(match):
        key = match.group(1)
        if key not in values:
            raise KeyError("no value for {{%s}}" % key)
        return values[key]
    return re.sub(r"\{\{(\w+)\}\}", value, text)


def render(svg, values, size, kind, out):
    with open(os.path.join(HERE, svg), encoding="utf-8") as source:
        text = fill(source.read(), values)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", encoding="utf-8", delete=False) as drawing:
        drawing.write(text)
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_scale(drawing.name, size[0], size[1], False)
    finally:
        os.unlink(drawing.name)
    target = os.path.join(ROOT, out)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if kind == "jpeg":
        pixbuf.savev(target, "jpeg", ["quality"], ["85"])
    else:
        pixbuf.savev(target, "png", ["compression"], ["9"])
    return target


def main():
    for job in jobs():
        print(os.path.relpath(render(*job), ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
