"""Folder download pages (210000) of the Korvo test server.

A folder is announced with its whole subtree: names relative to the folder
asked for, "/"-separated, each folder before its content, in name order.
The entries are cut into pages of the instance's "page_size"; the first
request carries no "page" (page 1). With "hash": 1 every file entry carries
the MD5 of its content ("" for folders).
"""

import os

import korvo_fs
from korvo_files import CODE_BAD_MEMBER, CODE_FILE_ERROR, CODE_REFUSED_PATH, Answer, \
    failure, is_int, member_problem

DEFAULT_PAGE_SIZE = 50


def subtree(trees, instance, account, remote, with_hash):
    folder = trees.confine(instance, account, remote)
    if not os.path.isdir(folder):
        raise korvo_fs.FsError("no folder %r" % remote)
    entries = []
    for current, dirs, files in os.walk(folder):
        dirs[:] = sorted(d for d in dirs if not os.path.islink(os.path.join(current, d)))
        rel = os.path.relpath(current, folder)
        prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        if prefix:
            entries.append(trees.entry(current, prefix[:-1], with_hash))
        for name in sorted(files):
            path = os.path.join(current, name)
            if not os.path.islink(path):
                entries.append(trees.entry(path, prefix + name, with_hash))
    # os.walk gives a folder's files after its subfolders' entries were
    # queued; order by name so each folder still precedes its content.
    return sorted(entries, key=lambda e: e["name"].split("/"))


def answer(trees, instance, account, message, page_size):
    for name, kind in (("path", "text"), ("hash", "flag")):
        problem = member_problem(message, name, kind)
        if problem:
            return failure(CODE_BAD_MEMBER, problem)
    page = message.get("page", 1)
    if not is_int(page) or page < 1:
        return failure(CODE_BAD_MEMBER, "Mistyped member \"page\" (a number from 1).")
    try:
        entries = subtree(trees, instance, account, message["path"], message["hash"] == 1)
    except korvo_fs.FsError as err:
        code = CODE_REFUSED_PATH if str(err).startswith("refused") else CODE_FILE_ERROR
        return failure(code, str(err))
    total = max(1, (len(entries) + page_size - 1) // page_size)
    if page > total:
        return failure(CODE_BAD_MEMBER, "Page %d of %d does not exist." % (page, total))
    return Answer("success", {"files": entries[(page - 1) * page_size:page * page_size],
                              "pagination": {"page": page, "total_pages": total}})
