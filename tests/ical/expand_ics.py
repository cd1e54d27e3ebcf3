#!/usr/bin/env python3
"""An independent reader of an exported calendar: prints, per UID, the dates its events fall on
from FIRST to LAST (both YYYY-MM-DD), as python's icalendar and dateutil's rrule expand them."""
import datetime
import sys

from dateutil.rrule import rrulestr
from icalendar import Calendar


def day(value):
    return value.date() if isinstance(value, datetime.datetime) else value


def main(path, first, last):
    first = datetime.datetime.strptime(first, "%Y-%m-%d")
    last = datetime.datetime.strptime(last, "%Y-%m-%d")
    with open(path, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    for event in calendar.walk("VEVENT"):
        start = day(event.decoded("DTSTART"))
        anchor = datetime.datetime(start.year, start.month, start.day)
        if "RRULE" in event:
            rule = event["RRULE"].to_ical().decode()
            dates = [d.date() for d in rrulestr(rule, dtstart=anchor).between(first, last, inc=True)]
        else:
            dates = [start] if first <= anchor <= last else []
        print(str(event["UID"]), " ".join(d.isoformat() for d in dates))


if __name__ == "__main__":
    main(*sys.argv[1:4])
