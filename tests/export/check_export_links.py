#!/usr/bin/env python3
"""Checks an export folder: every relative href and src of its page must
lead, once percent-decoded, to a file inside the folder.

Usage: check_export_links.py EXPORT_FOLDER PAGE_FILE_NAME
Prints one line per link that does not resolve and exits 1 when there is
any (2 on bad usage or a missing page); prints the links it checked.
"""
import html.parser
import os
import sys
import urllib.parse


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ('href', 'src') and value is not None:
                self.found.append(value)


def is_relative(link):
    parts = urllib.parse.urlsplit(link)
    return not parts.scheme and not parts.netloc and not link.startswith(('/', '#')) and link != ''


def resolves(folder, link):
    path = urllib.parse.unquote(urllib.parse.urlsplit(link).path)
    target = os.path.realpath(os.path.join(folder, path))
    root = os.path.realpath(folder)
    return target.startswith(root + os.sep) and os.path.isfile(target)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, page = argv[1], argv[2]
    try:
        with open(os.path.join(folder, page), encoding='utf-8') as handle:
            text = handle.read()
    except OSError as error:
        print(f'no page: {error}', file=sys.stderr)
        return 2
    parser = Links()
    parser.feed(text)
    broken = 0
    for link in parser.found:
        if not is_relative(link):
            continue
        ok = resolves(folder, link)
        print(('ok ' if ok else 'missing ') + link)
        broken += 0 if ok else 1
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
