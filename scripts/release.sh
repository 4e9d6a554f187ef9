#!/usr/bin/env bash
# Makes a release of the setup program: from one commit and the product's
# files, the distribution folder, the package tool, a zip and checksums.
#
#   scripts/release.sh [options] OUT
#
# OUT must not exist; it is written whole at the end or not at all:
#   OUT/ZedozivuSetup/ZedozivuSetup.exe       the i686 program (signed with --pkcs12)
#   OUT/ZedozivuSetup/files/EULA.txt          the agreement text (--eula)
#   OUT/ZedozivuSetup/files/setup.exe         the prerequisite installer (--prereq)
#   OUT/ZedozivuSetup/files/diDA.GZ           the package archive of the members
#   OUT/zdpack.exe                            the package tool for Windows (signed with --pkcs12)
#   OUT/ZedozivuSetup-<version>-<commit>.zip  the folder ZedozivuSetup, fixed order and times
#   OUT/BUILDINFO.txt                         commit, SOURCE_DATE_EPOCH, toolchain, signature
#   OUT/SHA256SUMS                            every file above (sha256sum -c SHA256SUMS)
#
# What is built:
#   --commit REV          the commit to build (default HEAD); its tree is exported
#                         into a temporary folder, so uncommitted changes never ship
#   --members DIR         the product's members: every file directly in DIR, in name
#                         order (zdpack build --folder)
#   --manifest FILE       or the members a manifest names (zdpack build --manifest)
#   --eula FILE           the agreement text
#   --prereq FILE         the prerequisite installer
#                         Without them: the demo members, agreement and stand-in
#                         prerequisite installer of the commit (a demo release).
#   --jobs N              parallel build jobs (default $ZD_JOBS or 2)
# Signing (Authenticode, osslsigncode; always the last step before the zip and
# the checksums):
#   --pkcs12 FILE         the code-signing certificate and key
#   --password-file FILE  its password (the first line); or the environment
#                         variable ZD_SIGN_PASSWORD. Never on a command line.
#   --timestamp-url URL   an RFC 3161 time-stamp server; without one the
#                         signatures are not time-stamped
#   --verify-ca FILE      the CA certificates the signatures must verify against
#                         (default: the system's store)
#   --from-release DIR    sign an unsigned release made by this script (checked
#                         against its SHA256SUMS) instead of building one
#   --unsigned            make the release without signing it (to be signed later
#                         with --from-release); BUILDINFO.txt says so. Without
#                         --pkcs12 or --unsigned the release is refused.
#
# The program is pinned: it carries the SHA-256 of the diDA.GZ and the setup.exe
# it ships with (string resources, BUILDINFO.txt lists them) and refuses others.
# A release is never made without the pins.
#
# The same commit and the same inputs give the same bytes of the program, the
# tool, the archive and the zip (unsigned), wherever and whenever they are built
# with the same toolchain. Exit codes: 0 done, 1 refused or failed, 2 usage.
set -euo pipefail
# The whole script is read before it runs: an edit while a release runs cannot change it.
{
umask 022
export LC_ALL=C TZ=UTC

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PE_CHECK="$ROOT/scripts/pe-check.py"
DIST=ZedozivuSetup

say() { printf 'release: %s\n' "$*"; }
die() { printf 'release: error: %s\n' "$*" >&2; exit 1; }
usage_error() { printf 'release: %s\n(scripts/release.sh --help shows the usage)\n' "$*" >&2; exit 2; }
usage() { sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0; }

commit=HEAD commit_given=0 members="" manifest="" eula="" prereq="" jobs=${ZD_JOBS:-2}
pkcs12="" password_file="" ts_url="" verify_ca="" from_release="" unsigned=0 out=""
need_value() { [ "$2" -ge 2 ] || usage_error "$1 needs a value"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --commit) need_value "$1" $#; commit=$2; commit_given=1; shift 2 ;;
    --members) need_value "$1" $#; members=$2; shift 2 ;;
    --manifest) need_value "$1" $#; manifest=$2; shift 2 ;;
    --eula) need_value "$1" $#; eula=$2; shift 2 ;;
    --prereq) need_value "$1" $#; prereq=$2; shift 2 ;;
    --jobs) need_value "$1" $#; jobs=$2; shift 2 ;;
    --pkcs12) need_value "$1" $#; pkcs12=$2; shift 2 ;;
    --password-file) need_value "$1" $#; password_file=$2; shift 2 ;;
    --timestamp-url) need_value "$1" $#; ts_url=$2; shift 2 ;;
    --verify-ca) need_value "$1" $#; verify_ca=$2; shift 2 ;;
    --from-release) need_value "$1" $#; from_release=$2; shift 2 ;;
    --unsigned) unsigned=1; shift ;;
    -h|--help) usage ;;
    -*) usage_error "unknown option $1" ;;
    *) [ -z "$out" ] || usage_error "one output folder only (got '$out' and '$1')"; out=$1; shift ;;
  esac
done

# --- checks before anything is built ------------------------------------------------
[ -n "$out" ] || usage_error "no output folder given"
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage_error "--jobs takes a positive number"
out=$(realpath -m -- "$out")
if [ -e "$out" ] || [ -L "$out" ]; then die "$out exists; a release goes into a new folder"; fi
parent=$(dirname "$out")
mkdir -p -- "$parent" || die "cannot make the folder $parent"

for tool in python3 sha256sum; do command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps.sh)"; done

if [ -n "$from_release" ]; then
  [ "$commit_given$members$manifest$eula$prereq" = 0 ] ||
    usage_error "--from-release signs a finished release: --commit, --members, --manifest, --eula and --prereq do not apply"
  [ -n "$pkcs12" ] || usage_error "--from-release needs a certificate to sign with (--pkcs12)"
  from_release=$(realpath -m -- "$from_release")
  for f in BUILDINFO.txt SHA256SUMS "$DIST/$DIST.exe" zdpack.exe; do
    [ -f "$from_release/$f" ] || die "$from_release is not a release of this script: $f is missing"
  done
else
  for tool in git cmake ninja i686-w64-mingw32-g++-posix; do
    command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps.sh)"
  done
  git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1 || die "$ROOT is not a git working copy; a release is built from a commit"
  rev=$(git -C "$ROOT" rev-parse --verify --quiet "$commit^{commit}") || die "no such commit: $commit"
  [ -z "$members" ] || [ -z "$manifest" ] || usage_error "--members and --manifest exclude each other"
  if [ -n "$members" ]; then
    members=$(realpath -m -- "$members")
    [ -d "$members" ] || die "the members folder $members is missing"
    [ -n "$(find "$members" -maxdepth 1 -type f -print -quit)" ] || die "the members folder $members holds no files"
  fi
  if [ -n "$manifest" ]; then
    manifest=$(realpath -m -- "$manifest")
    [ -f "$manifest" ] && [ -r "$manifest" ] || die "the manifest $manifest is missing or unreadable"
  fi
  if [ -n "$eula" ]; then
    eula=$(realpath -m -- "$eula")
    [ -f "$eula" ] && [ -r "$eula" ] || die "the agreement text $eula is missing or unreadable"
    [ -s "$eula" ] || die "the agreement text $eula is empty"
  fi
  if [ -n "$prereq" ]; then
    prereq=$(realpath -m -- "$prereq")
    [ -f "$prereq" ] && [ -r "$prereq" ] || die "the prerequisite installer $prereq is missing or unreadable"
    [ "$(head -c 2 "$prereq")" = MZ ] || die "the prerequisite installer $prereq is not a Windows program"
  fi
fi

signing=0
if [ -n "$pkcs12" ]; then
  signing=1
  for tool in osslsigncode openssl; do command -v "$tool" >/dev/null || die "$tool is not installed (scripts/deps.sh)"; done
  pkcs12=$(realpath -m -- "$pkcs12")
  [ -f "$pkcs12" ] && [ -r "$pkcs12" ] || die "the certificate $pkcs12 is missing or unreadable"
  if [ -n "$password_file" ]; then
    password_file=$(realpath -m -- "$password_file")
    [ -f "$password_file" ] && [ -r "$password_file" ] || die "the password file $password_file is missing or unreadable"
  elif [ -z "${ZD_SIGN_PASSWORD+set}" ]; then
    die "the certificate's password is not given: --password-file FILE or the environment variable ZD_SIGN_PASSWORD"
  fi
  if [ -n "$verify_ca" ]; then
    verify_ca=$(realpath -m -- "$verify_ca")
    [ -f "$verify_ca" ] && [ -r "$verify_ca" ] || die "the CA file $verify_ca is missing or unreadable"
  fi
else
  [ -z "$password_file$ts_url$verify_ca" ] || usage_error "--password-file, --timestamp-url and --verify-ca go with --pkcs12"
fi
# A release is signed unless it is asked not to be.
if [ $signing = 1 ] && [ $unsigned = 1 ]; then usage_error "--unsigned and --pkcs12 exclude each other"; fi
if [ -n "$from_release" ] && [ $unsigned = 1 ]; then usage_error "--from-release signs: --unsigned does not apply"; fi
if [ $signing = 0 ] && [ $unsigned = 0 ]; then
  usage_error "a release is signed: give --pkcs12 FILE (and its password), or --unsigned for a release to be signed later"
fi

# --- work folders: the build in a temporary folder, the release beside OUT ---------
WORK="" STAGE=""
cleanup() {
  [ -z "$STAGE" ] || rm -rf -- "$STAGE"
  [ -n "$WORK" ] || return 0
  if [ "${ZD_RELEASE_KEEP:-}" = 1 ]; then echo "release: work folder kept: $WORK" >&2; else rm -rf -- "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zd-release.XXXXXX") || die "cannot make a temporary folder in ${TMPDIR:-/tmp}"
STAGE=$(mktemp -d "$parent/.zd-release.XXXXXX") || die "cannot write in $parent"
LOG="$WORK/release.log"
: >"$LOG"

# run WHAT COMMAND...: runs a step with its output in the log; on failure shows
# the end of the log and stops.
run() {
  local what=$1
  shift
  printf '\n### %s\n' "$what" >>"$LOG"
  if ! "$@" >>"$LOG" 2>&1; then
    printf 'release: error: %s failed; the end of its output:\n' "$what" >&2
    tail -n 40 "$LOG" | sed 's/^/  | /' >&2
    exit 1
  fi
}

# The password goes to osslsigncode in a file only this user can read; the
# build's processes do not inherit it.
PASS=""
if [ $signing = 1 ]; then
  if [ -n "$password_file" ]; then
    PASS=$password_file
  else
    PASS="$WORK/signing-password"
    (umask 077 && printf '%s' "$ZD_SIGN_PASSWORD" >"$PASS")
  fi
  unset ZD_SIGN_PASSWORD
  # Open the certificate now rather than after a build of some minutes.
  subject=""
  for legacy in "" -legacy; do
    # shellcheck disable=SC2086
    if subject=$(openssl pkcs12 $legacy -in "$pkcs12" -passin "file:$PASS" -nokeys -clcerts 2>/dev/null |
                 openssl x509 -noout -subject -nameopt RFC2253 2>/dev/null); then
      break
    fi
    subject=""
  done
  [ -n "$subject" ] || die "cannot open the certificate $pkcs12 with the given password"
  subject=${subject#subject=}
fi

# --- build, or take the finished release -------------------------------------------------
if [ -z "$from_release" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct "$rev")
  export SOURCE_DATE_EPOCH
  src="$WORK/src"
  mkdir -p "$src"
  say "commit $rev (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  git -C "$ROOT" archive --format=tar "$rev" | tar -x -C "$src" || die "cannot export commit $rev"
  [ -f "$src/CMakePresets.json" ] && [ -f "$src/scripts/make-archive.sh" ] ||
    die "commit $rev has no win32 preset or archive script; it is older than this release script"
  version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\).*/\1/p' "$src/CMakeLists.txt" | head -n1)
  [ -n "$version" ] || die "commit $rev: no project version in CMakeLists.txt"

  # The program is built last: it carries the digests of the archive and the
  # prerequisite installer, which must exist first.
  targets=(zdpack)
  [ -n "$prereq" ] || targets+=(zd_prereq)
  [ -n "$members$manifest" ] || targets+=(zd_demo_members)
  say "building zdpack.exe (${targets[*]})"
  run "configure win32" bash -c 'cd "$1" && cmake --preset win32 -B "$2" -DZD_TESTS=OFF -DZD_WERROR=OFF' _ "$src" "$WORK/win32"
  run "build win32" cmake --build "$WORK/win32" -j "$jobs" --target "${targets[@]}"
  say "building the native zdpack"
  run "configure native" bash -c 'cd "$1" && cmake --preset native -B "$2" -DZD_TESTS=OFF -DZD_WERROR=OFF' _ "$src" "$WORK/native"
  run "build native zdpack" cmake --build "$WORK/native" -j "$jobs" --target zdpack
  zdpack="$WORK/native/tools/zdpack"

  archive="$WORK/diDA.GZ"
  if [ -n "$members" ]; then
    say "package archive of the files in $members"
    run "zdpack build" "$zdpack" --quiet build "$archive" --folder "$members"
    members_info="a folder (zdpack build --folder)"
  elif [ -n "$manifest" ]; then
    say "package archive of the members that $manifest names"
    run "zdpack build" "$zdpack" --quiet build "$archive" --manifest "$manifest"
    members_info="a manifest (zdpack build --manifest)"
  else
    say "package archive of the demo members (a demo release: give --members or --manifest for the product)"
    run "demo archive" env ZDPACK="$zdpack" bash "$src/scripts/make-archive.sh" "$WORK/win32" "$archive"
    members_info="the demo members of the commit"
  fi
  run "zdpack verify" "$zdpack" --quiet verify "$archive"

  # The program pins the two files of the distribution that it runs or
  # installs: it refuses any other archive or prerequisite installer.
  if [ -n "$prereq" ]; then prereq_file=$prereq; else prereq_file="$WORK/win32/demo/setup.exe"; fi
  archive_pin=$(sha256sum <"$archive" | cut -d' ' -f1)
  prereq_pin=$(sha256sum <"$prereq_file" | cut -d' ' -f1)
  say "building the i686 program, pinned to diDA.GZ $archive_pin and setup.exe $prereq_pin"
  run "configure win32 with the pins" cmake "$WORK/win32" "-DZD_PIN_ARCHIVE_SHA256=$archive_pin" \
    "-DZD_PIN_PREREQUISITE_SHA256=$prereq_pin"
  run "build the program" cmake --build "$WORK/win32" -j "$jobs" --target zd_app

  mkdir -p "$STAGE/$DIST/files"
  cp "$WORK/win32/$DIST.exe" "$STAGE/$DIST/$DIST.exe"
  cp "$WORK/win32/tools/zdpack.exe" "$STAGE/zdpack.exe"
  if [ -n "$eula" ]; then cp "$eula" "$STAGE/$DIST/files/EULA.txt"; eula_info=given
  else cp "$src/demo/EULA.txt" "$STAGE/$DIST/files/EULA.txt"; eula_info="the demo agreement"; fi
  if [ -n "$prereq" ]; then cp "$prereq" "$STAGE/$DIST/files/setup.exe"; prereq_info=given
  else cp "$WORK/win32/demo/setup.exe" "$STAGE/$DIST/files/setup.exe"; prereq_info="the demo stand-in"; fi
  cp "$archive" "$STAGE/$DIST/files/diDA.GZ"

  {
    echo "product: Zedozivu Anti-Malware Suite Setup"
    echo "version: $version"
    echo "commit: $rev"
    echo "source-date-epoch: $SOURCE_DATE_EPOCH"
    echo "members: $members_info"
    echo "agreement: $eula_info"
    echo "prerequisite-installer: $prereq_info"
    echo "pinned-archive-sha256: $archive_pin"
    echo "pinned-prerequisite-sha256: $prereq_pin"
    echo "compiler: $(i686-w64-mingw32-g++-posix --version | head -n1)"
    echo "linker: $(i686-w64-mingw32-ld --version | head -n1)"
    echo "cmake: $(cmake --version | head -n1)"
    echo "zip: python $(python3 -c 'import platform, zlib; print(platform.python_version(), "zlib", zlib.ZLIB_RUNTIME_VERSION)')"
  } >"$WORK/buildinfo"
else
  say "taking the release in $from_release"
  (cd "$from_release" && sha256sum --quiet --strict -c SHA256SUMS) >>"$LOG" 2>&1 ||
    die "$from_release does not match its SHA256SUMS"
  grep -q '^signed: no' "$from_release/BUILDINFO.txt" || die "$from_release is signed already"
  grep -v '^signed:\|^time-stamped:' "$from_release/BUILDINFO.txt" >"$WORK/buildinfo"
  field() { sed -n "s/^$1: //p" "$WORK/buildinfo" | head -n1; }
  rev=$(field commit) version=$(field version) SOURCE_DATE_EPOCH=$(field source-date-epoch)
  [[ $rev =~ ^[0-9a-f]{40}$ && $SOURCE_DATE_EPOCH =~ ^[0-9]+$ && -n $version ]] ||
    die "$from_release/BUILDINFO.txt names no commit, version or source-date-epoch"
  export SOURCE_DATE_EPOCH
  mkdir -p "$STAGE/$DIST/files"
  cp "$from_release/$DIST/$DIST.exe" "$STAGE/$DIST/"
  cp "$from_release/$DIST/files/"{EULA.txt,setup.exe,diDA.GZ} "$STAGE/$DIST/files/"
  cp "$from_release/zdpack.exe" "$STAGE/"
fi

# No release without the pins: the program must carry the digests of the
# archive and the prerequisite installer that ship beside it (a commit from
# before the pins, or a --from-release folder whose files were changed, is
# refused).
run "pinned digests in the program" python3 - "$STAGE/$DIST/$DIST.exe" "$STAGE/$DIST/files/diDA.GZ" \
  "$STAGE/$DIST/files/setup.exe" <<'PY'
import hashlib, sys
program = open(sys.argv[1], "rb").read()
for path in sys.argv[2:]:
    digest = hashlib.sha256(open(path, "rb").read()).hexdigest()
    if digest.encode("utf-16-le") not in program:
        sys.exit("%s does not carry the SHA-256 %s of %s: not a pinned build of these files" % (sys.argv[1], digest, path))
    print("pinned: %s %s" % (path, digest))
PY
grep -q '^pinned-archive-sha256: [0-9a-f]\{64\}$' "$WORK/buildinfo" && grep -q '^pinned-prerequisite-sha256: [0-9a-f]\{64\}$' "$WORK/buildinfo" ||
  die "BUILDINFO.txt names no pinned digests; a release carries them"

programs=("$STAGE/$DIST/$DIST.exe" "$STAGE/zdpack.exe")
run "PE header check" python3 "$PE_CHECK" --machine i386 --signed no "${programs[@]}"

# --- signing: the last change to any shipped file ------------------------------------------
if [ $signing = 1 ]; then
  say "signing $DIST.exe and zdpack.exe as $subject"
  ts_args=()
  [ -z "$ts_url" ] || ts_args=(-ts "$ts_url")
  ca_args=()
  [ -z "$verify_ca" ] || ca_args=(-CAfile "$verify_ca")
  [ -z "$verify_ca" ] || [ -z "$ts_url" ] || ca_args+=(-TSA-CAfile "$verify_ca")
  for f in "${programs[@]}"; do
    case "$f" in */zdpack.exe) desc="Zedozivu package tool" ;; *) desc="Zedozivu Anti-Malware Suite Setup" ;; esac
    run "sign $(basename "$f")" osslsigncode sign -pkcs12 "$pkcs12" -readpass "$PASS" -h sha256 -n "$desc" \
      "${ts_args[@]}" -in "$f" -out "$f.signed"
    mv -f -- "$f.signed" "$f"
    run "verify the signature of $(basename "$f")" osslsigncode verify "${ca_args[@]}" -in "$f"
  done
  run "PE header check of the signed programs" python3 "$PE_CHECK" --machine i386 --signed yes "${programs[@]}"
  echo "signed: yes, $subject" >>"$WORK/buildinfo"
  if [ -n "$ts_url" ]; then
    echo "time-stamped: yes, $ts_url" >>"$WORK/buildinfo"
  else
    echo "time-stamped: no" >>"$WORK/buildinfo"
    say "note: the signatures are not time-stamped (no --timestamp-url); they lapse with the certificate"
  fi
else
  echo "signed: no (made with --unsigned: not for shipping until signed with --from-release)" >>"$WORK/buildinfo"
  say "note: not signed (--unsigned)"
fi
cp "$WORK/buildinfo" "$STAGE/BUILDINFO.txt"

# --- zip and checksums ------------------------------------------------------------------------
zipname="$DIST-$version-${rev:0:12}.zip"
run "zip" python3 - "$STAGE" "$DIST" "$zipname" "$SOURCE_DATE_EPOCH" <<'PY'
# The folder in name order, every entry with the commit's time (UTC) and
# fixed attributes, so that the same files give the same zip.
import os, sys, time, zipfile
stage, top, name, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
entries = []
for folder, dirs, files in os.walk(os.path.join(stage, top)):
    rel = os.path.relpath(folder, stage).replace(os.sep, "/")
    entries.append((rel + "/", None))
    entries += [(rel + "/" + f, os.path.join(folder, f)) for f in files]
with zipfile.ZipFile(os.path.join(stage, name), "w") as z:
    for arcname, path in sorted(entries):
        info = zipfile.ZipInfo(arcname, date_time=stamp)
        info.create_system = 0  # MS-DOS attributes
        if path is None:
            info.external_attr = 0x10  # directory
            z.writestr(info, b"")
        else:
            info.external_attr = 0x20  # archive
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
PY
(cd "$STAGE" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs -d '\n' sha256sum >SHA256SUMS)
run "checksums" bash -c 'cd "$1" && sha256sum --quiet --strict -c SHA256SUMS' _ "$STAGE"
find "$STAGE" -type d -exec chmod 755 {} + && find "$STAGE" -type f -exec chmod 644 {} +

# --- into place ---------------------------------------------------------------------------------
[ ! -e "$out" ] || die "$out appeared while the release was being made; nothing written"
mv -T -- "$STAGE" "$out"
STAGE=""
say "wrote $out:"
(cd "$out" && find . -type f -printf '%P\t%s bytes\n' | sort | sed 's/^/  /')
exit 0
}
