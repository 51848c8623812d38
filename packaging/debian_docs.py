#!/usr/bin/env python3
"""Writes what Debian asks of every package's documentation folder: the copyright file and the
changelog, compressed as Debian compresses it (gzip -9, no name or time inside, so the same
release gives the same bytes).

    debian_docs.py --version V --date YYYY-MM-DD --maintainer "NAME <MAIL>" --out FOLDER
"""

import argparse
import datetime
import gzip
import os

COPYRIGHT = """Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Pelmora
Upstream-Contact: {maintainer}
Source: http://www.pelmora.com/

Files: *
Copyright: {year} Pelmora
License: proprietary
 Pelmora is proprietary software. It may be installed and used as distributed;
 all other rights are reserved by its authors.
"""

CHANGELOG = """pelmora ({version}) unstable; urgency=medium

  * Release {version}: batch conversion of camera RAW and other pictures to JPEG,
    TIFF, WebP and AVIF, with pelmora-cli for scripts and clusters.

 -- {maintainer}  {when}
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("--version", "--date", "--maintainer", "--out"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    day = datetime.datetime.strptime(args.date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "copyright"), "w", encoding="utf-8") as out:
        out.write(COPYRIGHT.format(maintainer=args.maintainer, year=day.year))
    text = CHANGELOG.format(version=args.version, maintainer=args.maintainer,
                            when=day.strftime("%a, %d %b %Y %H:%M:%S +0000"))
    with open(os.path.join(args.out, "changelog.gz"), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as out:
            out.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
