#!/usr/bin/env python3
"""Writes the man page and the bash and zsh completions of pelmora-cli from its own --help texts,
so that they always describe the options the program really takes.

    cli_docs.py --cli PATH --version V --date YYYY-MM-DD --man OUT --bash OUT --zsh OUT

The help texts are read as the program prints them: a "Usage:" line, paragraphs, headings that
end with a colon, and option entries indented by two spaces ("  --name VALUE   what it does",
the text possibly continued on deeper-indented lines, several options possibly on one line).
A value written as "a|b|DIR" offers the words a and b and, for an upper-case placeholder, what
it names (DIR and FOLDER a folder, FILE, INI, PATH and LIST a file; "FILE.json" is a file too,
named by its placeholder before the dot).
"""

import argparse
import re
import subprocess
import sys
from dataclasses import dataclass, field


@dataclass
class Option:
    names: list            # ["--format"]; several for a line like "--title TEXT  --subject TEXT"
    values: dict           # option name -> its value placeholder ("jpg|tif"), "" for a flag
    text: str = ""


@dataclass
class Block:
    heading: str = ""      # "" for the text before the first heading
    items: list = field(default_factory=list)  # paragraphs (str) and Options, in help order

    def options(self):
        return [item for item in self.items if isinstance(item, Option)]

    def last_option(self):
        return self.items[-1] if self.items and isinstance(self.items[-1], Option) else None


@dataclass
class HelpText:
    usage: str
    blocks: list


def run_help(cli, *args):
    done = subprocess.run([cli, *args, "--help"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"cli_docs.py: '{cli} {' '.join(args)} --help' failed: {done.stderr.strip()}")
    return done.stdout


OPTION_LINE = re.compile(r"^  (-\S.*)$")


def split_option_line(line):
    """'--format jpg|tif   output format' -> ([('--format', 'jpg|tif')], 'output format')"""
    specs, text = [], []
    for part in re.split(r"\s{2,}", line.strip()):
        if part.startswith("-") and not text:
            # "-r FOLDER, --recursive FOLDER": a short and a long name for one option.
            for entry in part.split(", "):
                name, _, value = entry.partition(" ")
                specs.append((name, value.strip()))
        else:
            text.append(part)
    return specs, " ".join(text)


def parse_help(text):
    lines = text.rstrip("\n").split("\n")
    usage = ""
    if lines and lines[0].startswith("Usage:"):
        usage = lines.pop(0)[len("Usage:"):].strip()
    blocks = [Block()]
    paragraph = []

    def end_paragraph():
        if paragraph:
            blocks[-1].items.append(" ".join(paragraph))
            paragraph.clear()

    for line in lines:
        if not line.strip():
            end_paragraph()
            continue
        match = OPTION_LINE.match(line)
        if match:
            end_paragraph()
            specs, text = split_option_line(match.group(1))
            last = blocks[-1].last_option()
            if last and not last.text:
                # The line before named options without saying what they do: this one's text
                # describes them all.
                last.names += [name for name, _ in specs]
                last.values.update(dict(specs))
                last.text = text
            else:
                blocks[-1].items.append(Option([name for name, _ in specs], dict(specs), text))
        elif line.startswith("   ") and blocks[-1].last_option() and not paragraph:
            last = blocks[-1].last_option()
            last.text = (last.text + " " + line.strip()).strip()
        elif line.endswith(":") and not line.startswith(" "):
            end_paragraph()
            blocks.append(Block(heading=line[:-1]))
        else:
            paragraph.append(line.strip())
    end_paragraph()
    return HelpText(usage, [b for b in blocks if b.heading or b.items])


def command_table(text):
    commands, inside = [], False
    for line in text.split("\n"):
        if not line.startswith(" "):
            inside = line.strip() == "Commands:"
            continue
        if inside and line.strip():
            name, _, synopsis = line.strip().partition(" ")
            commands.append((name, synopsis.strip()))
    return commands


# ---------- What a value placeholder offers ----------

def placeholder(word):
    """'FILE' for 'FILE' and 'FILE.json', '' for a word to offer as it is."""
    head = word.split(".", 1)[0]
    return head if head.isupper() else ""


def value_words(value):
    return [w for w in value.split("|") if w and not placeholder(w)]


def value_kind(value):
    """'dir', 'file' or '' for the upper-case placeholders in a value."""
    kinds = {placeholder(w) for w in value.split("|")}
    if kinds & {"DIR", "FOLDER"}:
        return "dir"
    if kinds & {"FILE", "INI", "PATH", "LIST"}:
        return "file"
    return ""


def all_options(help_text):
    for block in help_text.blocks:
        for option in block.options():
            for name in option.names:
                yield name, option.values.get(name, ""), option.text


# ---------- man page ----------

def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def roff_option(option):
    parts = []
    for name in option.names:
        value = option.values.get(name, "")
        parts.append("\\fB" + roff(name) + "\\fR" + (" \\fI" + roff(value) + "\\fR" if value else ""))
    return ", ".join(parts)


def usage_after_program(help_text, name):
    """'pelmora-cli convert [OPTIONS] FILE...' -> 'convert [OPTIONS] FILE...'"""
    return help_text.usage.split(" ", 1)[-1] if help_text.usage else name


def man_blocks(help_text, out, level):
    for block in help_text.blocks:
        if block.heading:
            out.append((".SS " if level == "SS" else ".SH ") + roff(block.heading.upper() if level == "SH" else block.heading))
        for item in block.items:
            if isinstance(item, Option):
                out += [".TP", roff_option(item), roff(item.text)]
            else:
                out += [".PP", roff(item)]


def man_page(cli_help, commands, version, date):
    out = [
        f'.TH PELMORA\\-CLI 1 "{date}" "pelmora\\-cli {roff(version)}" "User Commands"',
        ".SH NAME",
        "pelmora\\-cli \\- convert camera RAW and other images to JPEG, TIFF, WebP or AVIF, and read "
        "their metadata",
        ".SH SYNOPSIS",
    ]
    for name, _ in commands:
        out += [".B pelmora\\-cli", roff(usage_after_program(cli_help[name], name)), ".br"]
    out += [
        ".SH DESCRIPTION",
        "pelmora\\-cli is the command\\-line side of Pelmora, the program for photographers who "
        "shoot camera RAW. It converts files in one batch exactly as the program's batch dialog "
        "does, and prints the metadata the program reads, for scripts and machines without a display.",
    ]
    top = cli_help[""]
    for block in top.blocks:
        if block.heading == "Options":
            out.append(".SH OPTIONS")
            for option in block.options():
                out += [".TP", roff_option(option), roff(option.text)]
    for name, synopsis in commands:
        out += [".SH " + roff(name.upper()) + " COMMAND", ".PP", roff(synopsis) + "."]
        man_blocks(cli_help[name], out, "SS")
    out += [
        ".SH FILES",
        ".TP",
        "\\fI$XDG_CONFIG_HOME/pelmora/pelmora.ini\\fR (by default \\fI~/.config/pelmora/pelmora.ini\\fR)",
        "The options saved by the installed program; \\fB\\-\\-settings\\fR can name it. A copy of "
        "the program run from a folder of its own that it may write to keeps the file there, "
        "beside the executable.",
        ".TP",
        "\\fINAME.pmz\\fR",
        "Beside a RAW file: the white balance and brightness chosen for that picture, used by "
        "every conversion of it.",
        ".SH SEE ALSO",
        "\\fBpelmora\\fR, the program with its window.",
    ]
    return "\n".join(out) + "\n"


# ---------- bash ----------

def bash_completion(cli_help, commands):
    top_words = [name for name, _ in commands] + [n for n, _, _ in all_options(cli_help[""])]
    lines = [
        "# bash completion for pelmora-cli, generated from its --help texts",
        "_pelmora_cli()",
        "{",
        '    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}',
        "    if ((COMP_CWORD == 1)); then",
        f'        mapfile -t COMPREPLY < <(compgen -W "{" ".join(top_words)}" -- "$cur")',
        "        return",
        "    fi",
        "    local options=",
        '    case ${COMP_WORDS[1]} in',
    ]
    for name, _ in commands:
        options = list(all_options(cli_help[name]))
        lines += [f"    {name})", f'        options="{" ".join(o for o, _, _ in options)}"', "        case $prev in"]
        for option, value, _ in options:
            if not value:
                continue
            words, kind = value_words(value), value_kind(value)
            generators = []
            if words:
                generators.append(f'compgen -W "{" ".join(words)}" -- "$cur"')
            if kind == "dir":
                generators.append('compgen -d -- "$cur"')
            elif kind == "file":
                generators.append('compgen -f -- "$cur"')
            if generators:
                lines.append(f'        {option}) mapfile -t COMPREPLY < <({"; ".join(generators)}); return ;;')
            else:
                lines.append(f"        {option}) COMPREPLY=(); return ;;  # a value nobody can guess")
        lines += ["        esac", "        ;;"]
    lines += [
        "    *) return ;;",
        "    esac",
        '    if [[ $cur == -* ]]; then',
        '        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")',
        "    else",
        '        mapfile -t COMPREPLY < <(compgen -f -- "$cur")',
        "    fi",
        "}",
        "complete -o filenames -F _pelmora_cli pelmora-cli",
    ]
    return "\n".join(lines) + "\n"


# ---------- zsh ----------

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_description(text):
    """A short, bracket-free description for zsh's menus."""
    text = re.sub(r"\s*\(\[[^]]*\]\)", "", text)  # "files ([--json])": the option is offered anyway
    first = re.split(r"(?<=[a-z)])[.;] |, (?=as |in |or )", text)[0]
    first = re.sub(r"\s*:\s*", " ", first.replace("[", "(").replace("]", ")").replace("\\", ""))
    if len(first) > 70:
        first = first[:70].rsplit(" ", 1)[0].rstrip(",;") + " ..."
    return first


def zsh_action(value):
    words, kind = value_words(value), value_kind(value)
    choices = f"({' '.join(words)})" if words else ""
    if kind == "dir":
        files = "_files -/"
    elif kind == "file":
        files = "_files"
    else:
        return choices or " "
    if not choices:
        return files
    return f'_alternative "values:value:{choices}" "files:{kind}:{files}"'


def zsh_completion(cli_help, commands):
    lines = [
        "#compdef pelmora-cli",
        "# zsh completion for pelmora-cli, generated from its --help texts",
        "",
        "_pelmora-cli() {",
        "    local curcontext=$curcontext state line",
        "    local -a commands",
        "    commands=(",
    ]
    lines += ["        " + zsh_quote(f"{name}:{zsh_description(synopsis)}") for name, synopsis in commands]
    lines += [
        "    )",
        "    _arguments -C \\",
    ]
    for name, value, text in all_options(cli_help[""]):
        lines.append("        " + zsh_quote(f"(-){name}[{zsh_description(text)}]") + " \\")
    lines += [
        "        '1: :->command' \\",
        "        '*:: :->args'",
        "    case $state in",
        "    command) _describe -t commands 'pelmora-cli command' commands ;;",
        "    args)",
        "        case $words[1] in",
    ]
    for name, _ in commands:
        lines.append(f"        {name})")
        lines.append("            _arguments -s \\")
        for option, value, text in all_options(cli_help[name]):
            argument = f"{option}[{zsh_description(text)}]"
            if value:
                argument += f":{value.lower()}:{zsh_action(value)}"
            lines.append("                " + zsh_quote(argument) + " \\")
        lines += ["                '*:file:_files'", "            ;;"]
    lines += [
        "        esac",
        "        ;;",
        "    esac",
        "}",
        "",
        '_pelmora-cli "$@"',
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--date", required=True)
    parser.add_argument("--man", required=True)
    parser.add_argument("--bash", required=True)
    parser.add_argument("--zsh", required=True)
    args = parser.parse_args()

    top_text = run_help(args.cli)
    commands = command_table(top_text)
    if not commands:
        sys.exit("cli_docs.py: the --help text lists no commands")
    cli_help = {"": parse_help(top_text)}
    for name, _ in commands:
        cli_help[name] = parse_help(run_help(args.cli, name))
    outputs = {
        args.man: man_page(cli_help, commands, args.version, args.date),
        args.bash: bash_completion(cli_help, commands),
        args.zsh: zsh_completion(cli_help, commands),
    }
    for path, text in outputs.items():
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


if __name__ == "__main__":
    main()
