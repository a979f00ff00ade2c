#!/usr/bin/env bash
# Installs a built tree with scripts/install-desktop into a prefix in the
# test's own folder and asks the desktop's own tools about the result: the
# launcher entry validates, and a saved project is a Glintforge project to
# GIO's type detection once the prefix's share/ is among the data folders.
# HOME and the XDG folders point into the test's folder too, so nothing of
# the machine is read for the answer or written.
set -uo pipefail
script=${1:?usage: install_desktop_test.sh PATH/TO/install-desktop BUILD_DIR}
build_dir=${2:?usage: install_desktop_test.sh PATH/TO/install-desktop BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix=$work/prefix
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config \
  XDG_CACHE_HOME=$work/home/.cache GIO_USE_VFS=local
mkdir -p "$XDG_DATA_HOME"

if ! "$script" --build "$build_dir" "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "install-desktop exited $?"
fi

entry=$prefix/share/applications/com.quillfern.Glintforge.desktop
for path in bin/glintforge share/glintforge share/applications/com.quillfern.Glintforge.desktop \
    share/icons/hicolor/scalable/apps/com.quillfern.Glintforge.svg \
    share/mime/packages/glintforge.xml share/mime/mime.cache; do
  [ -e "$prefix/$path" ] || fail "$path is not installed"
done
[ -x "$prefix/bin/glintforge" ] || fail "bin/glintforge is not a program"

if ! validation=$(XDG_DATA_DIRS=$prefix/share:/usr/share desktop-file-validate "$entry" 2>&1); then
  fail "desktop-file-validate refuses the entry: $validation"
fi
grep -qE '^application/x-glintforge=([^=]*;)?com\.quillfern\.Glintforge\.desktop;' \
  "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the launcher database does not give the project type to the entry"

# A project as the program saves it: a zip archive named *.gf.
mkdir -p "$work/project/editor"
echo '<html></html>' >"$work/project/editor/index.html"
(cd "$work/project" && zip -qr "$work/My menu.gf" .) || fail "zip failed"

content_type() {
  XDG_DATA_DIRS=$1 gio info -a standard::content-type "$work/My menu.gf" 2>&1 |
    sed -n 's/^ *standard::content-type: //p'
}
# Without the prefix the name alone makes it a TeX font: the check below
# tells the two apart.
seen=$(content_type /usr/share)
[ "$seen" = application/x-tex-gf ] || fail "without the prefix: '$seen', not application/x-tex-gf"
seen=$(content_type "$prefix/share:/usr/share")
[ "$seen" = application/x-glintforge ] ||
  fail "with the prefix: '$seen', not application/x-glintforge"

[ "$failures" -eq 0 ] || exit 1
echo "install-desktop: all checks passed"
