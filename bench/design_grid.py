#!/usr/bin/env python3
"""The designer's grid against its quick reference, in one run.

Usage: design_grid.py LADDER_DESIGN [RUNS]

Every request of the grid (every response in every class at its lowest,
a middle and its highest order; inverse Chebyshev and cauer also at even
orders, with a narrow and a wide stop band; cauer at selectivity 1.003 over
orders and ripples, where some are refused; orders found from a stop band)
is timed RUNS times (median), each time beside one run of the reference, an
order-20 Butterworth band-stop; the reference is the median of all those.
Prints the slowest requests as ratios to the reference, the slowest first,
and the whole grid's time as one, then requests outside the grid, each with
its ratio: a transition band narrower than the arithmetic holds (its
suggestion takes some twenty trial designs) and standard-parts searches (a
15-element low-pass, a band-pass and a band-stop of order 5 and 10).
"""
import statistics
import subprocess
import sys
import tempfile
import time

REFERENCE = "bandstop butterworth --order 20 --f1 1meg --f2 2meg"

CLASSES = {
    "lowpass": ("--fc 1meg", "--fc 1meg --fs 1.2meg"),
    "highpass": ("--fc 1meg", "--fc 1meg --fs 0.8meg"),
    "bandpass": ("--f1 5meg --f2 7meg", "--f1 5meg --f2 7meg --fs1 4.8meg --fs2 7.2meg"),
    "bandstop": ("--f1 5meg --f2 7meg", "--f1 5meg --f2 7meg --fs1 5.2meg --fs2 6.8meg"),
}

# Response, its own options, its orders.
RESPONSES = [
    ("butterworth", "", (1, 10, 20)),
    ("chebyshev", "--ripple 0.5", (1, 10, 20)),
    ("bessel", "", (1, 5, 10)),
    ("legendre", "", (1, 5, 10)),
    ("gaussian", "", (1, 5, 10)),
    ("linear-phase", "--phase-error 0.05", (2, 5, 10)),
    ("linear-phase", "--phase-error 0.5", (2, 5, 10)),
    ("inverse-chebyshev", "--stopband 40", (2, 3, 8, 9, 14, 15)),
    ("inverse-chebyshev", "--stopband 120", (2, 3, 8, 9, 14, 15)),
    ("cauer", "--ripple 0.5 --selectivity 1.05", (2, 3, 8, 9, 14, 15)),
    ("cauer", "--ripple 3 --selectivity 10", (3, 9, 15)),
]

OUTSIDE = [
    "lowpass cauer --order 15 --ripple 0.1 --selectivity 1.000001 --fc 1meg",
    "lowpass cauer --order 15 --ripple 0.1 --selectivity 1.05 --fc 1meg --series E12",
    "bandpass cauer --order 5 --ripple 0.5 --selectivity 1.2 --f1 5meg --f2 7meg --series E24",
    "bandstop cauer --order 5 --ripple 0.5 --selectivity 1.2 --f1 5meg --f2 7meg --series E48",
    "bandstop cauer --order 10 --ripple 0.5 --selectivity 1.05 --f1 1meg --f2 2meg --series E24",
]


def grid():
    requests = []
    for cls, (band, stopband) in CLASSES.items():
        for response, options, orders in RESPONSES:
            for order in orders:
                requests.append(f"{cls} {response} --order {order} {options} {band}")
        for order in (3, 5, 7, 9, 11, 13, 15):
            for ripple in ("0.01", "0.1", "1", "3"):
                requests.append(f"{cls} cauer --order {order} --ripple {ripple} --selectivity 1.003 {band}")
        for stop in ("40", "80"):
            requests.append(f"{cls} chebyshev --ripple 0.5 --stopband {stop} {stopband}")
            requests.append(f"{cls} inverse-chebyshev --stopband {stop} {stopband}")
            requests.append(f"{cls} cauer --ripple 0.5 --stopband {stop} {stopband}")
    return requests


def timed(design, request, folder):
    start = time.perf_counter()
    run = subprocess.run([design, *request.split(), "--force", "-C", folder], capture_output=True, text=True)
    return time.perf_counter() - start, run.returncode


def main():
    design = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    reference = []
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        def measure(request):
            times = []
            status = 0
            for _ in range(runs):
                seconds, status = timed(design, request, folder)
                times.append(seconds)
                reference.append(timed(design, REFERENCE, folder)[0])
            return statistics.median(times), status
        for request in grid():
            rows.append((*measure(request), request))
        outside = [(*measure(request), request) for request in OUTSIDE]
    quick = statistics.median(reference)
    rows.sort(reverse=True)
    print(f"ladder-design grid: {len(rows)} requests; reference ({REFERENCE}) {quick * 1e3:.1f} ms")
    for seconds, status, request in rows[:5]:
        verdict = "refused" if status else "designed"
        print(f"  {seconds * 1e3:7.1f} ms  ratio {seconds / quick:5.2f}  {verdict}: {request}")
    print(f"ladder-design grid: slowest request ratio {rows[0][0] / quick:.2f} (goal: at most 5)")
    print(f"ladder-design grid: all {len(rows)} requests {sum(r[0] for r in rows):.2f} s, "
          f"ratio {sum(r[0] for r in rows) / quick:.0f} to the reference")
    for seconds, status, request in outside:
        verdict = "refused" if status else "designed"
        print(f"  outside the grid: {seconds * 1e3:7.1f} ms  ratio {seconds / quick:6.1f}  {verdict}: {request}")


if __name__ == "__main__":
    main()
