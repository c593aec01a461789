#!/usr/bin/env python3
"""The web page in a real headless Chromium: the same bytes as the command
line, the same refusals, no network use, no console error.

usage: LADDER_TEST_WEB_PAGE=PAGE page_test.py LADDER_DESIGN LADDER SOURCE_DIR OUTPUT_DIR
Exits 77 (skipped) when the page or the browser is not there. Prints the
times the page takes (to the first design, to redraw after a change, the
slowest request); they are figures to read, not limits the test holds.
"""
import contextlib
import io
import json
import os
import pathlib
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

PAGE = os.path.abspath(os.environ["LADDER_TEST_WEB_PAGE"]) if os.environ.get("LADDER_TEST_WEB_PAGE") else ""
DESIGNER, CORE, SOURCE, OUTPUT = [os.path.abspath(a) if a else a for a in (sys.argv[1:5] + [""] * 4)[:4]]
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
VALUE_FILES = ["civk.dat", "kond.dat", "volby.dat", "odp.dat"]

# Requests beyond the designed examples: every response in every class, both
# first arms, unequal terminations, orders from a stop band, the coupled
# form and standard parts.
EXTRA_REQUESTS = [
    f"{cls} {response}" for cls in ("lowpass", "highpass", "bandpass", "bandstop") for response in (
        "butterworth --order 4 --first series", "chebyshev --order 5 --ripple 0.1",
        "chebyshev --order 4 --ripple 0.5", "bessel --order 5", "legendre --order 4", "gaussian --order 3",
        "linear-phase --order 5 --phase-error 0.5", "inverse-chebyshev --order 5 --stopband 40",
        "cauer --order 5 --ripple 0.5 --stopband 50", "butterworth --order 3 --r 75")
]
EXTRA_REQUESTS = [request + (" --fc 1meg" if request.startswith(("low", "high")) else " --f1 4meg --f2 6meg")
                  for request in EXTRA_REQUESTS] + [
    "lowpass butterworth --stopband 40 --fc 1meg --fs 2meg",
    "lowpass chebyshev --ripple 0.5 --stopband 60 --fc 1meg --fs 1.5meg --load 300",
    "highpass cauer --ripple 0.5 --stopband 50 --fc 1meg --fs 600k",
    "bandpass cauer --ripple 0.5 --stopband 50 --f1 5meg --f2 7meg --fs1 4.5meg --fs2 7.8meg",
    "bandpass chebyshev --order 4 --ripple 0.2 --f1 10meg --f2 10.5meg --form coupled",
    "lowpass chebyshev --order 5 --ripple 0.5 --fc 7.5meg --series E12",
    "lowpass butterworth --order 5 --fc 1meg --series E24 --pairs",
    "highpass chebyshev --order 5 --ripple 0.5 --fc 1meg --series E12 --only capacitors",
    "bandpass butterworth --order 3 --f1 4meg --f2 6meg --series E24 --rounding nearest",
    "lowpass cauer --order 6 --ripple 0.5 --stopband 50 --fc 1meg --modified b",
    "lowpass chebyshev --order 4 --load 12.5 --fc 1meg",
    "lowpass butterworth --order 21 --fc 1meg",
    "lowpass chebyshev --order 5 --fc 1meg",
    "lowpass butterworth --order 5 --fc 10M",
    "bandpass butterworth --order 3 --f1 6meg --f2 4meg",
    # The slowest of the designer's grid, accepted and refused.
    "bandpass cauer --order 15 --ripple 0.5 --selectivity 1.05 --f1 1meg --f2 2meg",
    "bandstop inverse-chebyshev --order 15 --stopband 100 --f1 1meg --f2 2meg",
    "bandstop butterworth --order 20 --f1 1meg --f2 2meg",
    "bandstop cauer --order 14 --ripple 0.01 --stopband 470 --f1 1meg --f2 2meg",
    "lowpass cauer --order 15 --ripple 0.001 --stopband 300 --fc 1meg",
    "lowpass linear-phase --order 10 --phase-error 0.05 --fc 1meg",
]

# Value-file sets that ladder refuses, each from a working set: (what to
# change, name, new bytes or None to leave the file out).
BROKEN_SETS = [
    ("civk.dat", None), ("kond.dat", None), ("volby.dat", None), ("odp.dat", None),
    ("civk.dat", b""), ("odp.dat", b" 5.0000000E+001\r\n"), ("civk.dat", b" 1.00x0000E-006\r\n"),
    ("kond.dat", b"1e39\r\n"), ("kond.dat", b"-\r\n"), ("volby.dat", b" 9.0000000E+000\r\n"),
    ("volby.dat", b"abc\r\n"), ("odp.dat", b" 5.0E+001\r\n 0.0E+000\r\n"), ("civk.dat", b"\x1a"),
    ("kond.dat", b" 1.0E-009\r\n 1.0E-009 2\r\n"), ("civk.dat", b"1" * 300 + b"\r\n"),
    ("volby.dat", b" 1.0E+000\r\n 1.0E+000\r\n 1.0E+000\r\n 1.0E+000\r\n 1.0E+000\r\n 1.0E+000\r\n"),
    ("odp.dat", b"50 50\r\n"), ("civk.dat", b"1e-45\r\n"), ("kond.dat", b"\r\n\r\n"),
    ("volby.dat", b"1.5\r\n"),
]

BAD_FIELD_VALUES = ["", "10M", "1e400", "abc", "-5"]

# The request each number field is refused from, where it is shown.
REFUSAL_BASE = "class=bandpass&response=chebyshev&order=3&ripple=0.5&f1=4meg&f2=6meg"
FIELD_BASES = {
    "fc": "class=lowpass&response=chebyshev&order=3&ripple=0.5&fc=1meg",
    "phase-error": "class=lowpass&response=linear-phase&order=5&phase-error=0.5&fc=1meg",
    "resonator-l": REFUSAL_BASE + "&form=coupled",
}
TRY_HELP = "Try 'ladder-design --help' for more information."

# Requests into an unequal load from standard parts: the pass band's
# figures are small remainders of losses near the mismatch (2.55 dB into
# 10 ohm), which every platform must compute to the same bits. The loads are
# those whose mismatch one C library's log10 rounds differently from another's.
LOAD_REQUESTS = [
    f"{cls} chebyshev --order 4 {band} --load {load} --series {series}"
    for cls, band in (("lowpass", "--fc 1meg"), ("highpass", "--fc 1meg"), ("bandpass", "--f1 4meg --f2 6meg"),
                      ("bandstop", "--f1 4meg --f2 6meg"))
    for load in ("5", "17", "24") for series in ("E12", "E24")
] + [
    "lowpass butterworth --order 3 --fc 1meg --load 10 --series E12 --first series",
    "lowpass chebyshev --order 5 --ripple 0.5 --fc 1meg --load 33 --series E24",
    "bandpass bessel --order 4 --f1 4meg --f2 6meg --load 47 --series E12",
    "highpass linear-phase --order 5 --phase-error 0.5 --fc 1meg --load 150 --series E24",
]

# The page's own form, for the layout: a standard-parts band-pass, whose
# summary and drawing are among the widest.
WIDE_REQUEST = "class=bandpass&response=chebyshev&order=5&ripple=0.5&f1=4meg&f2=6meg&series=E12"
# Viewport widths the page is laid out for: a small phone, a phone, a
# tablet, a desktop; below the widest the form stands above the results.
LAYOUT_WIDTHS = [360, 400, 768, 1280]
SIDE_BY_SIDE_FROM = 992  # px: 62rem of 16 px
# The narrowest a column of the page may be at the narrowest screen.
NARROWEST_COLUMN = 300
# Each form's state and the fields it shows, in the page's order.
SHOWN_FIELDS = [
    ("class=lowpass&response=butterworth",
     "class fc fs response order stopband selectivity r load first series q-l q-c"),
    ("class=bandpass&response=cauer",
     "class f1 f2 fs fs1 fs2 response order ripple stopband selectivity modified r first form series q-l q-c"),
    ("class=bandpass&response=chebyshev&form=coupled&series=E24",
     "class f1 f2 fs fs1 fs2 response order ripple stopband selectivity r load first form resonator-l series only "
     "rounding pairs must-meet q-l q-c"),
    ("class=bandstop&response=linear-phase&form=coupled",
     "class f1 f2 fs fs1 fs2 response order stopband selectivity phase-error r load first series q-l q-c"),
    ("class=highpass&response=inverse-chebyshev&series=E6",
     "class fc fs response order stopband selectivity r first series only rounding pairs must-meet q-l q-c"),
]
# Figures in engineering notation: (value, unit, significant digits, text).
ENGINEERING = [(4898979.486, "Hz", 4, "4.899 MHz"), (999.96, "Hz", 4, "1 kHz"), (1.25e-8, "s", 4, "12.5 ns"),
               (0, "s", 4, "0 s"), (2.2e-6, "", 3, "2.2µ"), (5, "Hz", 4, "5 Hz"), (1e5, "", 3, "100k"),
               (-0.000123, "s", 3, "-123 µs"), (3.5e13, "Hz", 3, "35 THz"), (3.5e16, "Hz", 3, "3.50e+16 Hz")]
# Control characters typed into a field, and where the first one stands.
CONTROL_CHARACTERS = [("10meg\x00junk", "U+0000", 6), ("10meg\tjunk", "U+0009", 6), ("1\x1bmeg", "U+001B", 2),
                      ("\x7f10meg", "U+007F", 1), ("10meg\x9b", "U+009B", 6)]
# A call's paths that leave its folder, each refused, and the same call
# again refused alike: no call leaves anything a later one finds.
OUTSIDE_PATHS = [["-C", "/shared"], ["-C/shared"], ["-C", "../up"], ["-C", "a/../../up"],
                 ["--schematic", "/elsewhere/s.svg"], ["--schematic=../s.svg"], ["--kicad", "/k.kicad_sch"]]
# Paths that stay inside it, designed as on the command line.
INSIDE_PATHS = [["-C", "sub"], ["-C", "a/../b"], ["-C", "./c/d"], ["--schematic", "s.svg"]]


def run_command_line(words, folder):
    """The designer in `folder`, then the core where it wrote the value files
    (its -C folder): what the page must give."""
    run = subprocess.run([DESIGNER, *words], cwd=folder, capture_output=True, timeout=120)
    files = {}
    if run.returncode == 0:
        values = words[words.index("-C") + 1] if "-C" in words else "."
        subprocess.run([CORE], cwd=os.path.join(folder, values), capture_output=True, timeout=60, check=True)
        for path in pathlib.Path(folder).rglob("*"):
            if path.is_file():
                files[str(path.relative_to(folder))] = path.read_bytes()
    return run.returncode, run.stdout.decode(), run.stderr.decode(), files


def nodal_s_parameters(netlist, hz):
    """The S-matrix of the netlist's ladder at `hz`, both ports referred to R0:
    the admittance matrix of its L and C elements, reduced to the input
    node (R0's far end) and the output node (R2's), then S = (I - R0 Y)(I + R0 Y)^-1."""
    import numpy
    elements = [line.split() for line in netlist.splitlines() if line[:1] in "RLC" and len(line.split()) == 4]
    r0 = next(e for e in elements if e[0] == "R0")
    r2 = next(e for e in elements if e[0] == "R2")
    ports = [r0[2], r2[1]]
    nodes = ports + sorted({n for e in elements for n in e[1:3]} - {"0", r0[1], *ports})
    index = {n: i for i, n in enumerate(nodes)}
    y = numpy.zeros((len(nodes), len(nodes)), dtype=complex)
    w = 2 * numpy.pi * hz
    for name, a, b, value in elements:
        if name in ("R0", "R2"):
            continue
        v = float(value)
        admittance = {"R": 1 / v, "L": 1 / (1j * w * v), "C": 1j * w * v}[name[0]]
        for p, q in ((a, b), (b, a)):
            if p in index:
                y[index[p], index[p]] += admittance
                if q in index:
                    y[index[p], index[q]] -= admittance
    inner = slice(2, len(nodes))
    reduced = y[:2, :2] - y[:2, inner] @ numpy.linalg.solve(y[inner, inner], y[inner, :2]) if len(nodes) > 2 else y
    r = float(r0[3])
    identity = numpy.eye(2)
    return (identity - r * reduced) @ numpy.linalg.inv(identity + r * reduced)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--window-size=1280,1900"):
            options.add_argument(flag)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium will not start as root with it
        options.binary_location = CHROMIUM
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        cls.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        cls.driver.set_script_timeout(120)
        started = time.monotonic()
        cls.driver.get(pathlib.Path(PAGE).as_uri())
        cls.wait_for_status(("designed and verified",))
        cls.first_design_seconds = time.monotonic() - started
        print(f"web: first design drawn {cls.first_design_seconds * 1000:.0f} ms after opening; the page is "
              f"{os.path.getsize(PAGE) / 1e6:.2f} MB", file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def open_at(self, fragment):
        """The page opened afresh with this request in its address."""
        self.driver.get("about:blank")
        self.driver.get(pathlib.Path(PAGE).as_uri() + "#" + fragment)
        self.wait_for_status(("designed and verified", "refused"))

    @classmethod
    def wait_for_status(cls, wanted, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = cls.driver.find_element("id", "status").text
            if any(status.startswith(word) for word in wanted):
                return status
            time.sleep(0.01)
        raise AssertionError(f"the page never showed {wanted}")

    def call(self, script, *arguments):
        """Runs `script` (a promise of window.ladder) and gives its result with bytes as bytes."""
        wrapped = ("const done = arguments[arguments.length - 1];"
                   "const asBytes = (files) => Object.fromEntries(Object.entries(files || {})"
                   "  .map(([name, bytes]) => [name, Array.from(bytes)]));"
                   f"({script}).then((r) => done({{...r, files: asBytes(r.files),"
                   "  netlist: r.netlist ? Array.from(r.netlist) : null, response: undefined}))"
                   "  .catch((e) => done({failure: String(e)}));")
        result = self.driver.execute_async_script(wrapped, *arguments)
        self.assertNotIn("failure", result, result.get("failure"))
        result["files"] = {name: bytes(values) for name, values in result["files"].items()}
        if result.get("netlist") is not None:
            result["netlist"] = bytes(result["netlist"])
        return result

    def netlist_of(self, files):
        """window.ladder.netlist of these files (name to a list of bytes)."""
        return self.call("window.ladder.netlist(Object.fromEntries(Object.entries(arguments[0])"
                         ".map(([n, b]) => [n, new Uint8Array(b)])))", files)

    def test_every_request_gives_the_command_lines_bytes(self):
        designed = [line.split(None, 1)[1] for line in
                    pathlib.Path(SOURCE, "scripts/designed-examples.txt").read_text().splitlines()
                    if line.strip() and not line.startswith("#")]
        slowest = (0, "")
        for request in designed + EXTRA_REQUESTS + LOAD_REQUESTS:
            with self.subTest(request=request), tempfile.TemporaryDirectory() as folder:
                words = shlex.split(request)
                status, stdout, stderr, files = run_command_line(words, folder)
                started = time.monotonic()
                page = self.call("window.ladder.design(arguments[0])", words)
                slowest = max(slowest, (time.monotonic() - started, request))
                self.assertEqual((page["status"], page["stdout"], page["stderr"]), (status, stdout, stderr))
                self.assertEqual(sorted(page["files"]), sorted(files))
                for name, content in files.items():
                    self.assertEqual(page["files"][name], content, name)
        print(f"web: slowest request {slowest[0] * 1000:.0f} ms: {slowest[1]}", file=sys.stderr)

    def test_shipped_value_files_give_the_shipped_netlists(self):
        for example in sorted(pathlib.Path(SOURCE, "examples").iterdir()):
            with self.subTest(example=example.name):
                files = {name: list(example.joinpath(name).read_bytes()) for name in VALUE_FILES}
                page = self.netlist_of(files)
                self.assertEqual(page["status"], 0)
                self.assertEqual(page["netlist"], example.joinpath("vysledek.cir").read_bytes())

    def test_a_dropped_files_name_stays_in_its_folder(self):
        base = pathlib.Path(SOURCE, "examples/lowpass-chebyshev5-series")
        files = {name: list(base.joinpath(name).read_bytes()) for name in VALUE_FILES}
        files["../../run1/civk.dat"] = list(b"garbage")
        files["/kond.dat"] = list(b"garbage")
        page = self.netlist_of(files)
        self.assertEqual(page["status"], 0)
        self.assertEqual(page["netlist"], base.joinpath("vysledek.cir").read_bytes())

    def test_every_call_starts_clean_and_stays_in_its_folder(self):
        design = "window.ladder.design(arguments[0])"
        request = ["lowpass", "butterworth", "--order", "3", "--fc", "1meg"]
        for args in OUTSIDE_PATHS:
            with self.subTest(args=args):
                option, path = (args if len(args) == 2 else
                                [args[0][:2], args[0][2:]] if not args[0].startswith("--") else args[0].split("=", 1))
                expected = {"status": 2, "stdout": "", "files": {},
                            "stderr": f"ladder-design: {option} {path}: outside the folder each call of the page "
                                      "writes in: give a relative path that stays inside it\n"}
                for _ in range(2):
                    page = self.call(design, request + args)
                    self.assertEqual({key: page[key] for key in expected}, expected)
        for args in INSIDE_PATHS + [[]] * 2:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                status, stdout, stderr, files = run_command_line(request + args, folder)
                for _ in range(2):
                    page = self.call(design, request + args)
                    self.assertEqual((page["status"], page["stdout"], page["stderr"], page["files"]),
                                     (status, stdout, stderr, files))

    def test_a_nul_in_an_argument_is_refused_not_cut(self):
        page = self.call("window.ladder.design(arguments[0])",
                         ["lowpass", "butterworth", "--order", "3", "--fc", "10meg\x00junk"])
        self.assertEqual((page["status"], page["stdout"], page["stderr"], page["files"]),
                         (2, "", "ladder-design: argument 6 holds a NUL character, which no command line can pass\n",
                          {}))

    def test_broken_value_files_stop_as_ladder_stops(self):
        base = pathlib.Path(SOURCE, "examples/lowpass-chebyshev5-series")
        for name, content in BROKEN_SETS:
            with self.subTest(name=name, content=content), tempfile.TemporaryDirectory() as folder:
                files = {file: base.joinpath(file).read_bytes() for file in VALUE_FILES}
                if content is None:
                    del files[name]
                else:
                    files[name] = content
                for file, data in files.items():
                    pathlib.Path(folder, file).write_bytes(data)
                core = subprocess.run([CORE], cwd=folder, capture_output=True, timeout=60)
                page = self.netlist_of({file: list(data) for file, data in files.items()})
                self.assertNotEqual(core.returncode, 0)
                self.assertEqual((page["status"], page["stdout"], page["stderr"]),
                                 (core.returncode, core.stdout.decode(), core.stderr.decode()))
                self.assertIsNone(page["netlist"])

    def set_field(self, name, value):
        self.driver.execute_script(
            "const c = document.getElementById('field-' + arguments[0]); c.value = arguments[1];"
            "c.dispatchEvent(new Event('input', {bubbles: true}));", name, value)

    def shown_after_change(self, field, value):
        """Sets a field and waits for the design it leads to be shown."""
        before = self.driver.execute_script("return window.ladder.designsShown")
        self.set_field(field, value)
        deadline = time.monotonic() + 30
        while self.driver.execute_script("return window.ladder.designsShown") == before:
            self.assertLess(time.monotonic(), deadline, "the page never showed the change")
            time.sleep(0.005)

    def test_every_field_refuses_what_the_command_line_refuses(self):
        """Each number field of the form with each bad value: refused by the
        page exactly when, and as, the command line refuses the request."""
        numbers = self.driver.execute_script(
            "return FIELDS.filter((f) => f.kind === 'number' && !f.analysis).map((f) => f.name)")
        self.assertIn("resonator-l", numbers)
        cases = [(field, value) for field in numbers for value in BAD_FIELD_VALUES] + [("order", "99")]
        refused = 0
        base = None
        for field, value in cases:
            with self.subTest(field=field, value=value), tempfile.TemporaryDirectory() as folder:
                if FIELD_BASES.get(field, REFUSAL_BASE) != base:
                    base = FIELD_BASES.get(field, REFUSAL_BASE)
                    self.open_at(base)
                self.assertTrue(self.driver.find_element("id", f"field-{field}").is_displayed())
                self.shown_after_change(field, value)
                words = self.driver.execute_script("return requestArguments()")
                status, _, stderr, _ = run_command_line(words, folder)
                shown = self.driver.find_element("id", "status").text
                if status == 0:
                    self.assertEqual(shown, "designed and verified")
                else:
                    refused += 1
                    self.assertEqual(shown, f"refused (status {status})")
                    # The command line's pointer to its --help is no use in the page.
                    self.assertEqual(self.driver.find_element("id", "refusal").text,
                                     "\n".join(line for line in stderr.splitlines() if line != TRY_HELP))
                    if f"--{field}" in stderr.splitlines()[0]:
                        self.assertEqual(self.driver.find_element("id", f"field-{field}-error").text,
                                         stderr.splitlines()[0])
                    self.assertEqual(self.driver.find_elements("css selector", "#downloads a"), [])
                self.shown_after_change(field, self.driver.execute_script(
                    "return new URLSearchParams(arguments[0]).get(arguments[1]) ?? ''", base, field))
        self.assertGreater(refused, len(numbers) * 3)

    def test_the_address_keeps_the_request(self):
        self.open_at("class=bandpass&response=chebyshev&order=3&ripple=0.5&f1=4meg&f2=6meg")
        self.assertEqual(self.driver.find_element("id", "command").text,
                         "ladder-design bandpass chebyshev --f1 4meg --f2 6meg --order 3 --ripple 0.5 "
                         "--schematic ladder.svg")
        deadline = time.monotonic() + 30
        while self.driver.find_element("id", "downloads").get_attribute("aria-busy") != "false":
            self.assertLess(time.monotonic(), deadline, "the downloads never came")
            time.sleep(0.01)
        links = [a.text for a in self.driver.find_elements("css selector", "#downloads a")]
        self.assertEqual(links, ["civk.dat", "kond.dat", "odp.dat", "volby.dat", "ladder-design.json", "ladder.svg",
                                 "vysledek.cir", "ladder.s2p", "ladder.csv", "ladder-design.sh"])
        self.assertTrue(self.driver.execute_script(
            "const i = document.getElementById('schematic'); return !i.hidden && i.complete && i.naturalWidth > 0"))
        if OUTPUT:
            self.driver.save_screenshot(os.path.join(OUTPUT, "web-page.png"))
        self.set_field("order", "4")
        while "--order 4" not in self.driver.find_element("id", "command").text:
            time.sleep(0.002)
        self.wait_for_status(("designed and verified",))
        redraw = self.driver.execute_script("return window.ladder.lastRedrawMs")
        print(f"web: a change of order redrawn {redraw:.0f} ms after the keystroke, the pause for typing included",
              file=sys.stderr)

    def test_the_layout_fits_every_screen_from_a_phone_up(self):
        """At each width: nothing wider than the viewport, no column narrower
        than a phone's, the plots as wide as their column, and the form
        above the results unless the screen has room for both side by side.
        The screenshots go to the output folder, to be looked at."""
        geometry = """
            const box = (id) => document.getElementById(id).getBoundingClientRect();
            const form = box('request'), result = box('result');
            return {viewport: innerWidth, page: document.documentElement.scrollWidth,
                    form: [form.left, form.right, form.top, form.bottom],
                    result: [result.left, result.right, result.top, result.bottom],
                    columns: ['request', 'result', 'summary', 'plots', 'values'].map((id) => box(id).width),
                    plots: [...document.querySelectorAll('#plots canvas')].map((c) => c.getBoundingClientRect().width),
                    plotsBox: box('plots').width, height: document.documentElement.scrollHeight};
        """
        try:
            for width in LAYOUT_WIDTHS:
                with self.subTest(width=width):
                    self.driver.set_window_size(width, 1000)
                    self.open_at(WIDE_REQUEST)
                    self.wait_for_status(("designed and verified",))
                    shape = self.driver.execute_script(geometry)
                    self.assertEqual(shape["viewport"], width)
                    self.assertLessEqual(shape["page"], width, "the page scrolls sideways")
                    narrowest = min(NARROWEST_COLUMN, width - 60)
                    self.assertTrue(all(column >= narrowest for column in shape["columns"]), shape)
                    self.assertEqual(len(shape["plots"]), 3)
                    for plot in shape["plots"]:
                        self.assertAlmostEqual(plot, shape["plotsBox"], delta=2)
                    if width >= SIDE_BY_SIDE_FROM:
                        self.assertLessEqual(shape["form"][1], shape["result"][0], "the form beside the results")
                    else:
                        self.assertLessEqual(shape["form"][3], shape["result"][2], "the form above the results")
                    if OUTPUT:
                        self.driver.set_window_size(width, shape["height"] + 150)
                        self.driver.save_screenshot(os.path.join(OUTPUT, f"web-page-{width}.png"))
        finally:
            self.driver.set_window_size(1280, 1900)

    def test_only_the_fields_that_apply_are_shown_and_passed(self):
        for fragment, names in SHOWN_FIELDS:
            with self.subTest(fragment=fragment):
                self.open_at(fragment + "&fc=1meg&f1=4meg&f2=6meg&phase-error=0.5&resonator-l=1u&only=coils")
                shown = self.driver.execute_script(
                    "return FIELDS.filter((f) => document.getElementById('field-' + f.name).offsetParent !== null)"
                    ".map((f) => f.name)")
                self.assertEqual(shown, names.split())
                words = self.driver.execute_script("return requestArguments()")
                options = [word[2:] for word in words if word.startswith("--")]
                self.assertEqual([name for name in options if name not in shown], [])

    def test_axes_and_readouts_are_in_engineering_units(self):
        self.open_at("class=bandpass&response=butterworth&order=3&f1=4meg&f2=6meg")
        for value, unit, digits, text in ENGINEERING:
            with self.subTest(value=value, unit=unit):
                self.assertEqual(self.driver.execute_script("return engineering(...arguments)", value, unit, digits),
                                 text)
        ticks = self.driver.execute_script("return plots[0].axes[0].values(plots[0], [1e6, 2e6, 10e6, 100e6])")
        self.assertEqual(ticks, ["1M", "2M", "10M", "100M"])
        # The cursor over the band's centre: the frequency and the figures
        # read with their units.
        readouts = self.driver.execute_script(
            "return plots.map((p) => { const x = p.valToPos(4.899e6, 'x');"
            " p.setCursor({left: x, top: 10});"
            " return [...p.root.querySelectorAll('.u-legend .u-value')].map((e) => e.textContent); })")
        self.assertRegex(readouts[0][0], r"^4\.\d{3} MHz$")  # the data point nearest the cursor
        self.assertRegex(readouts[0][1], r"^-0\.0\d\d dB$|^0\.000 dB$")
        self.assertRegex(readouts[1][1], r"^-\d+\.\d{3} dB$")
        self.assertRegex(readouts[2][1], r"^\d+(\.\d+)? ns$")

    def test_a_control_character_in_a_field_is_refused_by_name(self):
        self.open_at("class=lowpass&response=butterworth&order=3&fc=1meg")
        for value, code, at in CONTROL_CHARACTERS:
            with self.subTest(value=value):
                self.shown_after_change("fc", value)
                message = (f"ladder-design: --fc: the field holds a control character ({code}) at character {at}: "
                           "type the value alone")
                self.assertEqual(self.driver.find_element("id", "status").text, "refused (a control character)")
                self.assertEqual(self.driver.find_element("id", "refusal").text, message)
                self.assertEqual(self.driver.find_element("id", "field-fc-error").text, message)
                self.assertEqual(self.driver.find_elements("css selector", "#downloads a"), [])
                self.assertEqual(self.driver.find_element("id", "summary").text, "")
                self.shown_after_change("fc", "1meg")
                self.assertEqual(self.driver.find_element("id", "status").text, "designed and verified")

    def test_the_downloads_come_with_the_design_and_read_as_touchstone_1_1(self):
        """The Touchstone file of a ladder into an unequal load is version 1.1
        with both ports referred to R0, as scikit-rf reads it, and its
        S-parameters are those of the tests' own nodal analysis of the
        netlist offered beside it."""
        self.open_at("class=lowpass&response=chebyshev&order=4&ripple=0.5&fc=1meg&load=12.5")
        links = [a.text for a in self.driver.find_elements("css selector", "#downloads a")]
        self.assertIn("ladder.s2p", links, "the downloads are not there the moment the design is")
        offered = self.driver.execute_script(
            "const d = window.ladder.downloads; return [Array.from(d['ladder.s2p']), Array.from(d['vysledek.cir'])]")
        touchstone, netlist = bytes(offered[0]).decode(), bytes(offered[1]).decode()
        options = [line for line in touchstone.splitlines() if line.startswith("#")]
        self.assertEqual(options, ["# Hz S RI R 50"])
        self.assertNotIn("[Version]", touchstone)
        # scikit-rf warns of its own dependencies as it loads and reads: not the page's.
        with warnings.catch_warnings(), contextlib.redirect_stdout(io.StringIO()), \
                contextlib.redirect_stderr(io.StringIO()), tempfile.TemporaryDirectory() as folder:
            warnings.simplefilter("ignore")
            import skrf
            path = os.path.join(folder, "ladder.s2p")
            pathlib.Path(path).write_text(touchstone)
            network = skrf.Network(path)
        self.assertEqual(len(network.f), 600)
        for hz, s in zip(network.f, network.s):
            expected = nodal_s_parameters(netlist, hz)
            for i in range(2):
                for j in range(2):
                    self.assertAlmostEqual(s[i][j], expected[i][j], delta=1e-9, msg=f"S{i + 1}{j + 1} at {hz} Hz")

    def test_typing_during_a_long_search_shows_only_the_latest_request(self):
        self.open_at("class=lowpass&response=butterworth&order=3&fc=1meg")
        before = self.driver.execute_script("return window.ladder.designsShown")
        # An E24 search of an order-6 elliptic band-stop takes seconds (each
        # ladder that may win judged exactly); the order typed over it
        # meanwhile is what the page shows, and only that.
        self.driver.execute_script(
            "for (const [n, v] of [['class', 'bandstop'], ['response', 'cauer'], ['order', '6'], ['ripple', '0.1'],"
            "  ['stopband', '60'], ['fc', ''], ['f1', '4meg'], ['f2', '6meg'], ['series', 'E24']]) {"
            "  document.getElementById('field-' + n).value = v; }"
            "document.getElementById('field-series').dispatchEvent(new Event('change', {bubbles: true}));")
        deadline = time.monotonic() + 5
        while self.driver.find_element("id", "status").text != "designing…":
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.005)
        self.set_field("order", "4")
        deadline = time.monotonic() + 60
        while "--order 4" not in self.driver.find_element("id", "command").text:
            self.assertLess(time.monotonic(), deadline, "the latest request was never shown")
            time.sleep(0.02)
        self.assertEqual(self.driver.execute_script("return window.ladder.designsShown"), before + 1)

    def test_standard_parts_are_drawn_over_the_exact_ladder(self):
        self.open_at("class=lowpass&response=chebyshev&order=5&ripple=0.5&fc=7.5meg&series=E12")
        curves = self.driver.execute_script("return plots.map((p) => [p.series.length, p.data[1], p.data[2]])")
        self.assertEqual(len(curves), 3)
        for count, rounded, exact in curves:
            self.assertEqual(count, 3)
            self.assertEqual(len(rounded), len(exact))
            self.assertNotEqual(rounded, exact)

    def test_the_parts_q_lowers_the_curve_and_is_read_as_the_command_line_reads_it(self):
        self.open_at("class=bandpass&response=butterworth&order=3&f1=4meg&f2=6meg")
        lossless = max(self.driver.execute_script("return plots[0].data[1]"))
        self.open_at("class=bandpass&response=butterworth&order=3&f1=4meg&f2=6meg&q-l=20&q-c=200")
        lossy = max(self.driver.execute_script("return plots[0].data[1]"))
        self.assertGreater(lossless, -1e-6)
        self.assertLess(lossy, -0.3)  # a Q of 20 costs a band-pass of 40 % width some tenths of a dB
        for value, message in (("abc", '--q-l: "abc": not a number'), ("-5", "--q-l: a Q must be above 0"),
                               ("1e400", '--q-l: "1e400": beyond the range')):
            with self.subTest(value=value):
                self.shown_after_change("q-l", value)
                self.assertEqual(self.driver.find_element("id", "status").text, "refused (the parts' Q)")
                self.assertTrue(self.driver.find_element("id", "field-q-l-error").text.startswith(message),
                                self.driver.find_element("id", "field-q-l-error").text)
                self.assertEqual(self.driver.find_elements("css selector", "#downloads a"), [])

    def test_no_console_error_and_no_network_request(self):
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        requested = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requested.append(message["params"]["request"]["url"])
        self.assertTrue(requested, "the performance log holds no request at all, not even the page's own")
        foreign = [url for url in requested if not url.startswith(("file://", "blob:", "data:"))]
        self.assertEqual(foreign, [])


if __name__ == "__main__":
    missing = [what for what, path in (("the page", PAGE), ("chromium", CHROMIUM), ("chromedriver", CHROMEDRIVER))
               if not path or not os.path.exists(path)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("selenium (Debian: python3-selenium)")
    if missing:
        print("page_test.py: skipped, not found: " + ", ".join(missing), file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
