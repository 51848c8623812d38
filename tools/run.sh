#!/bin/sh
# Starts the program, or explains the command-line tool on a machine without a display.
bin="$1"
if [ -n "$DISPLAY" ] || [ -n "$WAYLAND_DISPLAY" ]; then
    exec "$bin/pelmora"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open."
echo "Use the command-line converter instead:"
echo "  $bin/pelmora-cli --help"
echo "  $bin/pelmora-cli info PHOTO.JPG"
echo "  $bin/pelmora-cli convert --format jpg --quality 95 --output subfolder PHOTOS/*.NEF"
if [ -x "$bin/pelmora-cli" ] && [ -x "$bin/pelmora-examples" ]; then
    "$bin/pelmora-examples" "$bin/../examples" && \
    "$bin/pelmora-cli" convert --output subfolder "$bin/../examples/"* && \
    echo "Converted example files are in $(cd "$bin/../examples/output" && pwd)"
fi
