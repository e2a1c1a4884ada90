#!/usr/bin/env python3
"""Prints the benchmark table of scripts/bench.sh from the JSON results in the folder given, and
exits 1 when a case did not run or its ratio does not hold."""
import json, os, platform, sys

results = sys.argv[1]
cases = [
    ("start_up", "start-up to the first drawn main window", "ms"),
    ("start_up_with_draft", "start-up that puts back a draft", "ms"),
    ("first_start_building_index", "first start, the index built behind it", "ms"),
    ("click_day", "click a day", "ms"),
    ("month_change", "month change", "ms"),
    ("register", "register a day's entry", "ms"),
    ("keystroke_with_drafts", "a keystroke into 1 MB while drafts are written (slowest)", "ms"),
    ("listing_10_years", "listing of 10 years", "ms"),
    ("listing_100_years", "listing of 100 years", "ms"),
    ("save_listing", "saving the 100-year listing", "ms"),
    ("idle_memory", "memory at idle after start-up", "kB"),
    ("idle_memory_after_copy", "memory at idle after the day's copy", "kB"),
    ("idle_memory_after_search", "memory at idle after a search of every entry", "kB"),
    ("search_one_entry", "search for a word in one entry", "ms"),
    ("search_every_entry", "search for a word in every entry", "ms"),
    ("keystroke_during_search", "a keystroke during a search (slowest)", "ms"),
    ("second_start", "a second start beside a running copy", "ms"),
    ("change_with_history", "変更 with its history (36,500 kept)", "ms"),
    ("delete_with_history", "削除 with its history (36,500 kept)", "ms"),
    ("index_build", "building the index (a write's longest wait)", "ms"),
    ("years_follow_click", "other years' list after a click (100 years)", "ms"),
    ("years_click_wait", "a click with the other years' window open", "ms"),
    ("years_window_open", "opening the other years' window, drawn", "ms"),
]
# Cases whose limit is a time of their own, not a ratio to their floor: the slowest sample.
absolute = {"keystroke_during_search": "worst_ms", "second_start": "program_ms",
            "keystroke_with_drafts": "worst_ms", "years_follow_click": "program_ms",
            "years_click_wait": "program_ms", "years_window_open": "program_ms"}
# Cases whose slowest sample also holds within a margin above the floor's slowest.
margins = {"keystroke_with_drafts": ("floor_worst_ms", "margin_ms"),
           "years_follow_click": ("floor_ms", "margin_ms"),
           "years_click_wait": ("floor_ms", "margin_ms")}
# What else a case reports beside its figures.
beside = {"keystroke_with_drafts": [("draft_write_ms", "the draft's write on the main loop"),
                                    ("draft_disk_ms", "the draft's write until on the disk")]}
# Figures that a case reports beside its own, with no limit: the counter, what, its unit.
reported = {"index_build": [("longest_step_ms", "longest main-loop step meanwhile", "ms"),
                            ("growth_percent", "the file's growth by the index", "%")]}
# Floors of part of a case's work, each reported beside it with the program's ratio to it.
against = {"register": [("floor_without_marks_ms", "ratio_without_marks",
                         "against the lookup and insert alone")]}
runs, context = {}, {}
for name in ("startup", "calendar", "listing", "search", "backup", "history", "years"):
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        continue
    with open(path) as f:
        try:
            data = json.load(f)
        except ValueError:
            # Cut off by a binary that was stopped: its cases are reported as not run.
            continue
    context = data.get("context", context)
    for b in data.get("benchmarks", []):
        runs[b["name"].split("/")[0]] = b


def ran(label, run):
    """Whether the case ran; prints its row of why not when it did not."""
    if run is not None and not run.get("error_occurred"):
        return True
    why = run.get("error_message", "did not run") if run else "did not run"
    print(f"| {label:<40} | {why:>50} | no    |")
    return False


def longest_step_holds(label, run):
    """For a case whose goal is its longest step: prints its row, returns whether it holds."""
    longest, goal = run["longest_step_ms"], run["limit_ms"]
    holds = longest <= goal
    print(f"| {label:<40} | {longest:>9.1f} ms | {'':>12} | "
          f"{'':>6} | {goal:>5.1f} | {'':>20} | {'yes' if holds else 'NO':<5} |")
    return holds


model = "unknown CPU"
try:
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
except OSError:
    pass
print()
print(f"Machine: {model}, {context.get('num_cpus', '?')} cores, "
      f"load average {', '.join('%.2f' % l for l in context.get('load_avg', []))}, "
      f"{platform.system()} {platform.release()}")
print()
print(f"| {'case':<40} | {'program':>12} | {'floor':>12} | {'ratio':>6} | {'limit':>5} | "
      f"{'to unindexed (limit)':>20} | holds |")
print(f"|{'-' * 42}|{'-' * 14}|{'-' * 14}|{'-' * 8}|{'-' * 7}|{'-' * 22}|-------|")
failed = False
for key, label, unit in cases:
    b = runs.get(key)
    if not ran(label, b):
        failed = True
        continue
    program, floor = b[f"program_{unit}"], b[f"floor_{unit}"]
    ratio, limit = b["ratio"], b["limit"]
    if key in absolute:
        program = b[absolute[key]]
        holds = program <= limit
        extra = ""
        if key in margins:
            floor_key, margin_key = margins[key]
            floor = b[floor_key]
            holds = holds and program - floor <= b[margin_key]
            extra = f"{program - floor:+.1f}"
        failed |= not holds
        print(f"| {label:<40} | {program:>9.1f} {unit} | {floor:>9.1f} {unit} | {extra:>6} | "
              f"{limit:>3.0f}{unit} | {'':>20} | {'yes' if holds else 'NO':<5} |")
        for counter, what in beside.get(key, []):
            if counter in b:
                print(f"| {'  ' + what:<40} | {b[counter]:>9.1f} {unit} | {'':>12} | {'':>6} | "
                      f"{'':>5} | {'':>20} |       |")
        continue
    holds = ratio <= limit
    # The ratio to the same floor on the diary without the index, as every diary was before it.
    unindexed = ""
    if "ratio_unindexed" in b:
        to_unindexed, unindexed_limit = b["ratio_unindexed"], b["unindexed_limit"]
        unindexed = f"{to_unindexed:.3f}"
        if unindexed_limit > 0:
            holds = holds and to_unindexed <= unindexed_limit
            unindexed += f" ({unindexed_limit:.3f})"
    failed |= not holds
    print(f"| {label:<40} | {program:>9.1f} {unit} | {floor:>9.1f} {unit} | {ratio:>6.2f} | "
          f"{limit:>5.2f} | {unindexed:>20} | {'yes' if holds else 'NO':<5} |")
    for counter, what, shown in reported.get(key, []):
        if counter in b:
            print(f"| {'  ' + what:<40} | {b[counter]:>9.1f} {shown:<2} | {'':>12} | {'':>6} | "
                  f"{'':>5} | {'':>20} |       |")
    for floor_key, ratio_key, what in against.get(key, []):
        if floor_key in b:
            print(f"| {'  ' + what:<40} | {'':>12} | {b[floor_key]:>9.1f} {unit} | "
                  f"{b[ratio_key]:>6.2f} | {'':>5} | {'':>20} |       |")
ten, hundred = runs.get("listing_10_years"), runs.get("listing_100_years")
if ten and hundred and not ten.get("error_occurred") and not hundred.get("error_occurred"):
    growth = hundred["program_ms"] / ten["program_ms"]
    holds = growth <= 11
    failed |= not holds
    print(f"| {'100-year listing / 10-year listing':<40} | {'':>12} | {'':>12} | {growth:>6.2f} | "
          f"{11:>5.2f} | {'':>20} | {'yes' if holds else 'NO':<5} |")
# The sentences printed under the table.
notes = []
copy = runs.get("backup_steps")
if not ran("longest step of the day's copy", copy):
    failed = True
else:
    failed |= not longest_step_holds("longest step of the day's copy", copy)
    notes.append(f"The day's copy: {int(copy['steps'])} steps, {copy['copy_ms']:.0f} ms in all (median), "
                 f"the longest step {copy['longest_step_ms']:.1f} ms (median of the samples' longest "
                 f"{copy['median_longest_step_ms']:.1f} ms; of processor time at most "
                 f"{copy['longest_step_cpu_ms']:.1f} ms)")
for years in (10, 100):
    printed = runs.get(f"print_listing_{years}_years")
    label = f"longest step printing {years} years"
    if not ran(label, printed):
        failed = True
        continue
    failed |= not longest_step_holds(label, printed)
    longest = printed["longest_step_ms"]
    peak, bound = printed["peak_growth_mb"], printed["memory_limit_mb"]
    holds = peak < bound
    failed |= not holds
    label = f"memory added printing {years} years"
    print(f"| {label:<40} | {peak:>9.1f} MB | {'':>12} | "
          f"{'':>6} | {bound:>5.0f} | {'':>20} | {'yes' if holds else 'NO':<5} |")
    notes.append(f"Printing the {years}-year listing ({printed['text_mb']:.1f} MB) to PDF: "
                 f"{printed['print_ms']:.0f} ms (median), {int(printed['pages'])} pages, the longest "
                 f"step of the print handlers {longest:.1f} ms ({printed['longest_step_cpu_ms']:.1f} ms "
                 f"of processor time), GTK's own finishing step {printed['finish_ms']:.0f} ms, "
                 f"peak memory {peak:.0f} MB above what was resident before (limit: twice the "
                 f"text and 50 MB, {bound:.0f} MB)")
window = runs.get("history_window")
if window is None or window.get("error_occurred"):
    why = window.get("error_message", "did not run") if window else "did not run"
    print(f"| {'the history window':<40} | {why:>50} | no    |")
    failed = True
else:
    for key, label, goal in (("drawn_ms", "history window drawn with its history", 100),
                             ("backups_ms", "history window with the copies' rows", 3000),
                             ("longest_step_ms", "history window: longest main-loop step", 20)):
        value = window[key]
        holds = value <= goal
        failed |= not holds
        print(f"| {label:<40} | {value:>9.1f} ms | {'':>12} | "
              f"{'':>6} | {goal:>5.0f} | {'':>20} | {'yes' if holds else 'NO':<5} |")
    notes.append(f"The history window with {int(window['copies'])} copies of {window['copy_mb']:.1f} MB "
                 f"(file cache warm, medians): drawn in {window['drawn_ms']:.1f} ms, the copies read in "
                 f"{window['backups_ms']:.0f} ms; with the copies dropped from the cache: drawn in "
                 f"{window['cold_drawn_ms']:.1f} ms, read in {window['cold_backups_ms']:.0f} ms, the "
                 f"longest step {window['cold_longest_step_ms']:.1f} ms; the longest warm step "
                 f"{window['longest_step_cpu_ms']:.1f} ms of processor time. The history file after a "
                 f"century of one change a day: {window['history_mb']:.1f} MB.")
for note in notes:
    print()
    print(note)
print()
print("program and floor are medians of samples taken in turns within one run")
sys.exit(1 if failed else 0)
