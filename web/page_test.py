#!/usr/bin/env python3
"""The web page in a real headless Chromium: the same bytes as the command
line, the same refusals, no network use, no console error.

usage: LADDER_TEST_WEB_PAGE=PAGE page_test.py LADDER_DESIGN LADDER SOURCE_DIR OUTPUT_DIR
Exits 77 (skipped) when the page or the browser is not there. Prints the
times the page takes (to the first design, to redraw after a change, the
slowest request); they are figures to read, not limits the test holds.
"""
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


def run_command_line(words, folder):
    """The designer, then the core when it designed, in `folder`: what the page must give."""
    run = subprocess.run([DESIGNER, *words], cwd=folder, capture_output=True, timeout=120)
    files = {}
    if run.returncode == 0:
        subprocess.run([CORE], cwd=folder, capture_output=True, timeout=60, check=True)
        for path in pathlib.Path(folder).rglob("*"):
            if path.is_file():
                files[str(path.relative_to(folder))] = path.read_bytes()
    return run.returncode, run.stdout.decode(), run.stderr.decode(), files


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
        for request in designed + EXTRA_REQUESTS:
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
        # Requests that write outside their folder, into the kind of names later calls take, leave them working.
        for args in (["-C", "/run999"], ["-C", "../run1000"], ["--schematic", "/run1001"]):
            self.assertEqual(self.call("window.ladder.design(arguments[0])",
                                       ["lowpass", "butterworth", "--order", "3", "--fc", "1meg", *args])["status"], 0)
        for _ in range(3):
            self.assertEqual(self.call("window.ladder.design(arguments[0])",
                                       ["lowpass", "butterworth", "--order", "3", "--fc", "1meg"])["status"], 0)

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
        base = "class=bandpass&response=chebyshev&order=3&ripple=0.5&f1=4meg&f2=6meg"
        numbers = self.driver.execute_script(
            "return FIELDS.filter((f) => f.kind === 'number' && !f.analysis).map((f) => f.name)")
        self.assertIn("resonator-l", numbers)
        cases = [(field, value) for field in numbers for value in BAD_FIELD_VALUES] + [("order", "99")]
        refused = 0
        self.open_at(base)
        for field, value in cases:
            with self.subTest(field=field, value=value), tempfile.TemporaryDirectory() as folder:
                self.shown_after_change(field, value)
                words = self.driver.execute_script("return requestArguments()")
                status, _, stderr, _ = run_command_line(words, folder)
                shown = self.driver.find_element("id", "status").text
                if status == 0:
                    self.assertEqual(shown, "designed and verified")
                else:
                    refused += 1
                    self.assertEqual(shown, f"refused (status {status})")
                    self.assertEqual(self.driver.find_element("id", "refusal").text, stderr.rstrip("\n"))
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
                         "ladder-design bandpass chebyshev --order 3 --f1 4meg --f2 6meg --ripple 0.5 "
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
