#!/bin/sh
# Starts the program, or, on a machine without a display, shows the command-line tool at work on
# example files that the build generates.
bin="$1"
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec "$bin/pelmora"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
echo "The command-line tool does the same conversions:"
echo "  $bin/pelmora-cli --help"
echo "  $bin/pelmora-cli info --json PHOTO.JPG"
echo "  $bin/pelmora-cli convert --format jpg --quality 95 --output subfolder PHOTOS/*.NEF"
echo
examples="$(cd "$bin/.." && pwd)/examples"
echo "Converting generated example files (a synthetic camera RAW and a JPEG) in $examples:"
"$bin/pelmora-examples" "$examples" || exit 1
"$bin/pelmora-cli" convert --output subfolder "$examples/example_raw.dng" "$examples/example_photo.jpg" || exit 1
echo
echo "The converted files are in $examples/output:"
ls -l "$examples/output"
