#!/usr/bin/env python3
"""The graphics device beside cairo, in one run: bench_graph and
bench_graph_cairo do the same work (clears, random polygons, sectors, circles,
arcs, text lines), each checks that it drew something before its figure
counts, and the table puts them side by side, with cairo without and with
antialiasing. Also a page to RGBA beside a memset of the RGBA frame, and a
menu page's snapshot beside the 8-bit default-deflate encoding.

  bench/scripts/graph_vs_cairo.py [BUILD_DIR] [REPETITIONS]   (defaults: build, 3)

Figures are medians of the repetitions, in the unit shown."""
import json
import os
import subprocess
import sys


def run(binary, reps):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % reps,
                          "--benchmark_report_aggregates_only=true"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("graph_vs_cairo: %s: %s" % (b["name"], b.get("error_message")))
        if b.get("aggregate_name") == "median":
            results[b["run_name"]] = b
    return results


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def fmt(v):
    if v is None:
        return "-"
    return "%.3f ms" % v if v < 10 else "%.1f ms" % v


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    dev = run(os.path.join(build, "bin", "bench_graph"), reps)
    cairo_bin = os.path.join(build, "bin", "bench_graph_cairo")
    cairo = run(cairo_bin, reps) if os.path.exists(cairo_bin) else {}

    def c(name):
        return ms(cairo[name]) if name in cairo else None

    rows = [("full-screen clear", "BM_ClearDevice", "BM_CairoClear/%d"),
            ("1000 random polygons (patterns, outlines)", "BM_FillPoly1000",
             "BM_CairoFillPoly1000/%d"),
            ("1000 random sectors (filled, outlined)", "BM_Sector1000", "BM_CairoSector1000/%d"),
            ("1000 random circles", "BM_Circle1000", "BM_CairoCircle1000/%d"),
            ("1000 arcs", "BM_Arc1000", "BM_CairoArc1000/%d")]
    fonts = ("bitmap font (cairo: mono outline font)", "triplex strokes", "small strokes")
    for f, font in enumerate(fonts):
        for big, size in ((0, "factors 1"), (1, "18/7 by 9/2")):
            rows.append(("100 lines, %s, %s" % (font, size), "BM_Text100/%d/%d" % (f, big),
                         "BM_CairoText100/%%d/%d/%d" % (f, big)))
    print("%-66s %12s %14s %14s" % ("work", "device", "cairo", "cairo (AA)"))
    for label, d, cname in rows:
        print("%-66s %12s %14s %14s" % (label, fmt(ms(dev[d])), fmt(c(cname % 0)),
                                        fmt(c(cname % 1))))
    print()
    rgba, memset = ms(dev["BM_PageToRgba"]), ms(dev["BM_MemsetRgbaFrame"])
    print("%-66s %12s %14s   ratio %.1f" % ("a page to RGBA / memset of the RGBA frame", fmt(rgba),
                                            fmt(memset), rgba / memset))
    snap, old = dev["BM_SnapshotMenuPage/0"], dev["BM_SnapshotMenuPage/1"]
    draw = ms(dev["BM_DrawMenuPage"])
    print("%-66s %12s %14s   time %.2f, size %.2f" %
          ("menu page snapshot / 8-bit default deflate (drawing %s)" % fmt(draw), fmt(ms(snap)),
           fmt(ms(old)), ms(snap) / ms(old), snap["bytes"] / old["bytes"]))
    print("%-66s %12d %14d" % ("  snapshot bytes", snap["bytes"], old["bytes"]))


main()
