#!/usr/bin/env python3
"""An independent expander of one repeat rule: prints the occurrences whose local date lies from
FIRST to LAST (YYYY-MM-DD), one a line, as dateutil's rrule and python's zoneinfo give them.
START is YYYYMMDD (all day) or YYYYMMDDTHHMMSS in ZONE (an IANA name, or "-" for floating);
timed occurrences are moved into the zone LOCAL and printed with their local time."""
import datetime
import sys
from zoneinfo import ZoneInfo

from dateutil.rrule import rrulestr


def main(start, zone, rule, local, first, last):
    first = datetime.date.fromisoformat(first)
    last = datetime.date.fromisoformat(last)
    timed = "T" in start
    anchor = datetime.datetime.strptime(start, "%Y%m%dT%H%M%S" if timed else "%Y%m%d")
    if timed and zone != "-":
        anchor = anchor.replace(tzinfo=ZoneInfo(zone))
    for at in rrulestr(rule, dtstart=anchor):
        if at.tzinfo is not None:
            at = at.astimezone(ZoneInfo(local))
        if at.date() > last:
            break
        if at.date() >= first:
            print(at.strftime("%Y-%m-%d %H:%M") if timed else at.strftime("%Y-%m-%d"))


if __name__ == "__main__":
    main(*sys.argv[1:7])
