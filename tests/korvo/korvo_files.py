"""Remote file operations of the Korvo test server on the account trees.

`answer` serves list (600000), get (700000), delete (800000), move (810000)
and make folder (820000) and returns what the reply is to be; server.py
turns that into the HTTP answer. Members are checked strictly: a flag given
as true/false instead of 1/0 is refused, so the mistake shows.
"""

from urllib.parse import quote

import korvo_fs

FILE_REQUESTS = (600000, 700000, 800000, 810000, 820000)
CODE_BAD_MEMBER = 1003
CODE_REFUSED_PATH = 1008
CODE_FILE_ERROR = 2001


class Answer:
    """kind "success" (members), "failure" (code, text) or "file" (data, name)."""

    def __init__(self, kind, members=None, code=0, text="", data=b"", name=""):
        self.kind = kind
        self.members = members or {}
        self.code = code
        self.text = text
        self.data = data
        self.name = name


def failure(code, text):
    return Answer("failure", code=code, text=text)


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


def member_problem(message, name, kind):
    value = message.get(name)
    if kind == "text" and not isinstance(value, str):
        return "Missing or mistyped member \"%s\" (text)." % name
    if kind == "flag" and not (is_int(value) and value in (0, 1)):
        return "Missing or mistyped member \"%s\" (the number 1 or 0)." % name
    return None


MEMBERS = {600000: (("path", "text"),),
           700000: (("path", "text"),),
           800000: (("path", "text"), ("recursive", "flag")),
           810000: (("path", "text"), ("new_path", "text")),
           820000: (("path", "text"), ("recursive", "flag"), ("mode", "text"))}


def answer(trees, instance, account, message):
    """The answer to a file request of `account` (already checked as the user's)."""
    message_id = message["message_id"]
    for name, kind in MEMBERS[message_id]:
        problem = member_problem(message, name, kind)
        if problem:
            return failure(CODE_BAD_MEMBER, problem)
    path = message["path"]
    try:
        if message_id == 600000:
            return Answer("success", {"files": trees.listing(instance, account, path)})
        if message_id == 700000:
            data = trees.read_file(instance, account, path)
            return Answer("file", data=data, name=korvo_fs.split_remote(path)[-1])
        if message_id == 800000:
            trees.delete(instance, account, path, message["recursive"] == 1)
        elif message_id == 810000:
            trees.move(instance, account, path, message["new_path"])
        else:
            trees.make_folder(instance, account, path, message["recursive"] == 1)
    except korvo_fs.FsError as err:
        code = CODE_REFUSED_PATH if str(err).startswith("refused") else CODE_FILE_ERROR
        return failure(code, str(err))
    except OSError as err:
        return failure(CODE_FILE_ERROR, "%s: %s" % (path, err.strerror))
    return Answer("success")


def disposition(name):
    """Content-Disposition of an attachment: an ASCII fallback and the UTF-8 name."""
    plain = "".join(c if 0x20 <= ord(c) < 0x7F and c not in "\"\\" else "_" for c in name)
    return "attachment; filename=\"%s\"; filename*=UTF-8''%s" % (plain, quote(name, safe=""))
