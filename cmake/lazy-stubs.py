#!/usr/bin/env python3
"""Writes the stand-ins of the libraries the program loads on their first call.

Usage: lazy-stubs.py --readelf READELF --nm NM OUTPUT.S LIBRARY...

For every function each library exports, OUTPUT.S defines a stand-in of the same name: a jump
through a slot that first leads to the shared entry (src/platform/loader/LazyEntry.S). The entry
opens the library, finds the real function, writes it into the slot and goes on into it with the
caller's arguments untouched, so every later call costs one indirect jump. A program linked with
the stand-ins instead of the libraries starts without them and their own dependencies.

Beside the stand-ins the file holds what the loader (src/platform/loader/LazyLibraries.cpp)
reads: quobix_lazy_slots (one per function), quobix_lazy_names (the function's name),
quobix_lazy_owners (the number of its library), quobix_lazy_library_count and
quobix_lazy_libraries (the libraries' sonames one after another, each ended by a zero, then an
empty one).

Stand-ins are hidden: the program never offers them to other libraries. The libraries must be
called through functions only (C++ ones included, by their mangled names); a variable of theirs
named in our code (a C++ class's meta-object, vtable or type information among them) fails the
link. x86-64 (System V) only.

OUTPUT.S is rewritten only when its text changes, so that an unchanged result relinks nothing.
"""
import argparse
import os
import re
import subprocess
import sys

SONAME = re.compile(r"Library soname: \[([^]]+)\]")
# A function nm lists as defined: text (T), weak (W) or indirect (i).
FUNCTION = re.compile(r"[0-9a-f]+ ([TWi]) ([A-Za-z_][A-Za-z0-9_]*)")


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("lazy-stubs: {} failed: {}".format(" ".join(command), done.stderr.strip()))
    return done.stdout


def stubs(readelf, nm, libraries):
    text = ["// Written by cmake/lazy-stubs.py at build time.\n",
            "\t.section .note.GNU-stack,\"\",@progbits\n\t.text\n"]
    slots, names, owners, sonames, strings = [], [], [], [], []
    seen = set()
    index = 0
    for number, library in enumerate(libraries):
        soname = SONAME.search(run([readelf, "-d", library]))
        if not soname:
            sys.exit("lazy-stubs: no shared library name in " + library)
        sonames.append("\t.asciz \"{}\"\n".format(soname.group(1)))
        for match in FUNCTION.finditer(run([nm, "-D", "--defined-only", library])):
            kind, name = match.group(1), match.group(2)
            # A name two libraries export goes to the first; the slots are by name, not by
            # library. A weak C++ function is an inline one or a template's instance: a program
            # that uses it makes its own copy, which a stand-in must not replace.
            if name in seen or name in ("_init", "_fini") or (kind == "W" and name.startswith("_Z")):
                continue
            seen.add(name)
            text.append("\t.p2align 4\n\t.globl {0}\n\t.hidden {0}\n\t.type {0}, @function\n"
                        "{0}:\n\tjmp *quobix_lazy_slots+{1}(%rip)\n"
                        ".Lfirst{2}:\n\tpushq ${2}\n\tjmp quobix_lazy_enter\n\t.size {0}, .-{0}\n"
                        .format(name, index * 8, index))
            slots.append("\t.quad .Lfirst{}\n".format(index))
            names.append("\t.quad .Lname{}\n".format(index))
            owners.append("\t.short {}\n".format(number))
            strings.append(".Lname{0}:\n\t.asciz \"{1}\"\n".format(index, name))
            index += 1
    text += ["\n\t.data\n\t.p2align 3\n\t.globl quobix_lazy_slots\n\t.hidden quobix_lazy_slots\n"
             "quobix_lazy_slots:\n"] + slots
    text += ["\n\t.section .data.rel.ro,\"aw\"\n\t.p2align 3\n"
             "\t.globl quobix_lazy_names\n\t.hidden quobix_lazy_names\nquobix_lazy_names:\n"] + names
    text += ["\n\t.section .rodata\n\t.p2align 3\n"
             "\t.globl quobix_lazy_library_count\n\t.hidden quobix_lazy_library_count\n"
             "quobix_lazy_library_count:\n\t.quad {}\n".format(len(libraries)),
             "\t.globl quobix_lazy_owners\n\t.hidden quobix_lazy_owners\nquobix_lazy_owners:\n"] + owners
    text += ["\t.globl quobix_lazy_libraries\n\t.hidden quobix_lazy_libraries\nquobix_lazy_libraries:\n"]
    text += sonames + ["\t.byte 0\n"] + strings
    return "".join(text), index


def main():
    parser = argparse.ArgumentParser(description="Writes the stand-ins of libraries loaded on first call.")
    parser.add_argument("--readelf", default="readelf")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("output")
    parser.add_argument("libraries", nargs="+")
    arguments = parser.parse_args()
    text, count = stubs(arguments.readelf, arguments.nm, arguments.libraries)
    try:
        with open(arguments.output, encoding="utf-8") as file:
            if file.read() == text:
                return
    except OSError:
        pass
    with open(arguments.output + ".new", "w", encoding="utf-8") as file:
        file.write(text)
    os.replace(arguments.output + ".new", arguments.output)
    print("lazy-stubs: {} functions of {} libraries".format(count, len(arguments.libraries)))


main()
