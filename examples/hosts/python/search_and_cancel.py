"""Runs a search on a worker thread, so that the caller stays free, and
cancels it when it takes longer than a few seconds.

    pip install quelp-1.0.2.0-py3-none-win_amd64.whl
    python search_and_cancel.py ROOT [SECONDS]
"""

import sys
import threading

import quelp


def main(argv):
    if len(argv) < 2:
        print("usage: search_and_cancel.py ROOT [SECONDS]", file=sys.stderr)
        return 2
    root = argv[1]
    seconds = float(argv[2]) if len(argv) > 2 else 5.0

    cancel = quelp.CancelWord()
    outcome = {}

    def run():
        # ctypes releases the GIL for the call, so this thread waits freely.
        try:
            outcome["hits"] = quelp.search(root, cancel=cancel)
        except quelp.QuelpError as error:
            outcome["error"] = error

    worker = threading.Thread(target=run)
    worker.start()
    worker.join(seconds)
    cancelled = worker.is_alive()
    if cancelled:
        # The search stops at its next entry; its hits so far stay in the
        # results file.
        cancel.cancel()
        worker.join()

    if "error" in outcome:
        print(outcome["error"], file=sys.stderr)
        return 1
    print(f"{outcome['hits']} hits{' (cancelled)' if cancelled else ''}, "
          "in results_search.txt on the Desktop")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
