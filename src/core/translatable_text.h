#pragma once

// Marks a text that the program's window shows in the user's language. The core keeps and uses
// the source text (the command-line tool prints it as it is); the window looks its translation
// up under `context`. It expands to the text itself; the translation tools find such texts by
// this name, so a marked text cannot be left out of the translation files.
#define PELMORA_TR_NOOP(context, text) text
