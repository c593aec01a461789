#!/usr/bin/env python3
"""Puts the page together as one self-contained file: the template with the
style, the plotting library, the page's script and the worker (the engine's
module, its WebAssembly bytes in base64, and the worker's own script) in it.

usage: assemble.py TEMPLATE PAGE_CSS PAGE_JS WORKER_JS ENGINE_JS ENGINE_WASM UPLOT_DIR VERSION OUTPUT
"""
import base64
import os
import sys


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def inline(text, where):
    # A closing tag inside would end the element early and let the rest be
    # read as markup: refuse rather than guess at an escape.
    if "</script" in text.lower() or "</style" in text.lower():
        sys.exit(f"assemble.py: {where} holds a closing tag and cannot be put inline")
    return text


def licence_comment(path, what):
    # The MIT licence asks for its notice in every copy: the bundled
    # library's own text goes into the page beside the library.
    text = read(path)
    if "*/" in text:
        sys.exit(f"assemble.py: {path} cannot be put into a comment")
    return f"/*! {what}, under this licence:\n{text}*/\n"


def main():
    template, css, js, worker, engine, wasm, uplot, version, output = sys.argv[1:]
    uplot_licence = os.path.join(os.path.dirname(os.path.normpath(uplot)), "LICENSE")  # beside dist/
    wasm_text = base64.b64encode(open(wasm, "rb").read()).decode("ascii")
    worker_text = (inline(read(engine), engine) + "\nconst LADDER_ENGINE_WASM = '" + wasm_text + "';\n" +
                   inline(read(worker), worker))
    parts = {
        "/*UPLOT_CSS*/": inline(read(os.path.join(uplot, "uPlot.min.css")), "uPlot's style"),
        "/*PAGE_CSS*/": inline(read(css), css),
        "/*VERSION*/": version,
        "/*WORKER*/": worker_text,
        "/*UPLOT_JS*/": inline(licence_comment(uplot_licence, "uPlot") + read(os.path.join(uplot, "uPlot.iife.min.js")),
                               "uPlot"),
        "/*PAGE_JS*/": inline(read(js), js),
    }
    page = read(template)
    for mark, text in parts.items():
        if page.count(mark) != 1:
            sys.exit(f"assemble.py: {template} must hold {mark} once")
        page = page.replace(mark, text)
    temporary = output + ".part"
    with open(temporary, "w", encoding="utf-8") as file:
        file.write(page)
        file.flush()
        os.fsync(file.fileno())
    os.replace(temporary, output)


if __name__ == "__main__":
    main()
